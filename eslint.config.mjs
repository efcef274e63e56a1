// The page's code and the browser tests: rules that catch faults, not matters of taste (the
// layout is Prettier's). The packages are installed with the browser-test driver in tests/e2e.
import { createRequire } from 'node:module';

const require = createRequire(new URL('./tests/e2e/package.json', import.meta.url));
const js = require('@eslint/js');
const globals = require('globals');

// Markup from a value: a literal is the page's own, anything else must say why it is safe.
const MARKUP_FROM_VALUE = [
  {
    selector:
      "AssignmentExpression[left.property.name=/^(innerHTML|outerHTML)$/]:not([right.type='Literal']):not([right.type='TemplateLiteral'][right.expressions.length=0])",
    message: 'Markup from a value: draw values with textContent or elem().',
  },
  {
    selector:
      "CallExpression[callee.property.name='insertAdjacentHTML']:not([arguments.1.type='Literal']):not([arguments.1.type='TemplateLiteral'][arguments.1.expressions.length=0])",
    message: 'Markup from a value: draw values with textContent or elem().',
  },
  {
    selector: "CallExpression[callee.object.name='document'][callee.property.name=/^write(ln)?$/]",
    message: 'document.write is never needed.',
  },
];

const FAULTS = {
  ...js.configs.recommended.rules,
  'no-unused-vars': ['error', { args: 'after-used', caughtErrors: 'none' }],
  'no-implicit-globals': 'error',
  'no-shadow-restricted-names': 'error',
  'no-var': 'error',
  eqeqeq: ['error', 'always'],
  'no-eval': 'error',
  'no-implied-eval': 'error',
  'no-new-func': 'error',
  // A value set before a try is its fallback, set on purpose where the catch leaves it.
  'no-useless-assignment': 'off',
};

export default [
  { ignores: ['**/node_modules/**', 'build/**', 'build-*/**'] },
  { linterOptions: { reportUnusedDisableDirectives: 'error' } },
  {
    files: ['ui/**/*.js'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'module', globals: globals.browser },
    rules: { ...FAULTS, 'no-restricted-syntax': ['error', ...MARKUP_FROM_VALUE] },
  },
  {
    files: ['tests/e2e/**/*.js'],
    languageOptions: { ecmaVersion: 2024, sourceType: 'commonjs', globals: globals.node },
    rules: FAULTS,
  },
  {
    // Functions that the browser driver runs inside the page see the page's globals and its test
    // hook.
    files: ['tests/e2e/**/*.js'],
    languageOptions: { globals: { ...globals.browser, tolvarisTest: 'readonly' } },
  },
  {
    // The tests' hook into the page is a page module: the test bridge serves it beside the page.
    files: ['tests/e2e/page/**/*.js'],
    languageOptions: { sourceType: 'module' },
    rules: { 'no-restricted-syntax': ['error', ...MARKUP_FROM_VALUE] },
  },
];
