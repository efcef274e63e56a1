// The page's lint rules catch what they are there for: markup made from values, undefined and
// unused names, implicit globals. Runs ESLint with the project's own configuration on small
// sources placed as page modules; no browser is needed.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const fs = require('node:fs');
const path = require('node:path');

const ROOT = path.resolve(__dirname, '..', '..');
const haveEslint = fs.existsSync(path.join(__dirname, 'node_modules', 'eslint'));
if (!haveEslint) console.log('E2E-SKIP: eslint is not installed (npm install in tests/e2e)');
const skip = haveEslint ? false : 'eslint is not installed';

// The rules that fire on `code` as the page module ui/views/example.js.
async function findings(code) {
  const { ESLint } = require('eslint');
  const eslint = new ESLint({ cwd: ROOT });
  const [result] = await eslint.lintText(code, {
    filePath: path.join(ROOT, 'ui/views/example.js'),
  });
  return result.messages.map((m) => m.ruleId);
}

test(
  'markup from a value is refused; literal markup of the page itself is not',
  { skip },
  async () => {
    const cases = [
      ['el.innerHTML = name;', ['no-restricted-syntax']],
      ['el.outerHTML = `<b>${name}</b>`;', ['no-restricted-syntax']],
      ["el.insertAdjacentHTML('beforeend', '<i>' + name + '</i>');", ['no-restricted-syntax']],
      ['document.write(name);', ['no-restricted-syntax']],
      ['el.innerHTML = \'<p class="muted">Nothing here.</p>\';', []],
      ['el.innerHTML = `<p>Nothing here.</p>`;', []],
      ["el.insertAdjacentHTML('beforeend', '<hr>');", []],
      ['el.textContent = name;', []],
    ];
    for (const [line, want] of cases) {
      const code = `export function draw(el, name) {\n  ${line}\n  return name;\n}\n`;
      assert.deepEqual(await findings(code), want, line);
    }
  },
);

test('undefined, unused and implicit global names are refused', { skip }, async () => {
  const cases = [
    ['export function f() {\n  return loadTrash();\n}\n', ['no-undef']],
    ['function unused() {}\nexport const x = 1;\n', ['no-unused-vars']],
    ['import { toast } from "../services/toast.js";\nexport const x = 1;\n', ['no-unused-vars']],
    ['export function f() {\n  leaked = 1;\n}\n', ['no-undef']],
    ['export function f(el) {\n  el.textContent = String(document.title);\n}\n', []],
  ];
  for (const [code, want] of cases) assert.deepEqual(await findings(code), want, code);
});
