// Every PowerShell script the back end builds parses as Windows PowerShell 5.1: the unit test
// PowerShellScripts.* writes them (the elevated ones decoded) into a folder, and each is parsed
// with the tree-sitter PowerShell grammar. Syntax that only PowerShell 7 knows fails too.
'use strict';

const { test } = require('node:test');
const assert = require('node:assert/strict');
const { spawnSync } = require('node:child_process');
const fs = require('node:fs');
const path = require('node:path');
const { createRequire } = require('node:module');

// The grammar comes from npm with the browser tests' packages (tests/e2e/package.json).
const npm = createRequire(path.join(__dirname, '..', 'e2e', 'package.json'));

let parserPromise;
function parser() {
  parserPromise ??= (async () => {
    const { Parser, Language } = npm('web-tree-sitter');
    await Parser.init();
    const language = await Language.load(
      npm.resolve('tree-sitter-powershell/tree-sitter-powershell.wasm'));
    const p = new Parser();
    p.setLanguage(language);
    return p;
  })();
  return parserPromise;
}

// ForEach-Object's -Parallel, by any abbreviation PowerShell accepts (-pa is already unique).
const PARALLEL = /^-pa(r(a(l(l(e(l)?)?)?)?)?)?:?$/i;
const FOREACH = new Set(['foreach-object', 'foreach', '%']);

// The grammar does not know bare words joined by a comma in argument mode
// ("Stop-Service -Name wuauserv,bits", valid in 5.1): it reads a missing blank at the comma.
function bareWordList(missing, script) {
  const sep = missing.parent;
  return sep && sep.type === 'command_argument_sep' && script[missing.startIndex] === ',' &&
    sep.previousSibling?.type === 'generic_token' && sep.nextSibling?.type === 'generic_token';
}

const where = (n) => `${n.startPosition.row + 1}:${n.startPosition.column + 1}`;

// Windows PowerShell 5.1 also ends strings at the typographic quotes, which the grammar takes
// for plain letters: U+2018..U+201B as single quotes, U+201C..U+201E as double ones.
const asciiQuotes = (script) =>
  script.replace(/[\u2018-\u201B]/g, "'").replace(/[\u201C-\u201E]/g, '"');

// The tokens of a parse (leaves, errors and missing nodes), each as its type and span. Each
// quote mapped is one UTF-16 unit for another, so spans of the two parses line up.
function tokens(tree) {
  const out = [];
  const visit = (n) => {
    if (n.childCount === 0 || n.isError || n.isMissing) out.push(n);
    for (const c of n.children) visit(c);
  };
  visit(tree.rootNode);
  return out;
}

// Where the parse as PowerShell 5.1 reads the quotes differs from the grammar's own.
function quoteFaults(ps, script, tree) {
  const mapped = asciiQuotes(script);
  if (mapped === script) return [];
  const other = ps.parse(mapped);
  const a = tokens(tree), b = tokens(other);
  const same = (x, y) => x.type === y.type && x.startIndex === y.startIndex &&
    x.endIndex === y.endIndex && x.isError === y.isError && x.isMissing === y.isMissing;
  const i = a.findIndex((x, k) => k >= b.length || !same(x, b[k]));
  const found = [];
  if (i >= 0 || a.length !== b.length) {
    const n = i >= 0 ? a[i] : b[a.length];
    found.push(`${where(n)} a typographic quote ends a string or starts one here for PowerShell 5.1 ` +
      `near ${JSON.stringify(script.slice(n.startIndex, n.startIndex + 40))}`);
  }
  other.delete();
  return found;
}

// What in one script is not Windows PowerShell 5.1: each as "line:column what".
async function faults(script) {
  const ps = await parser();
  const tree = ps.parse(script);
  const found = [];
  const visit = (n) => {
    if (n.isError) found.push(`${where(n)} syntax error near ${JSON.stringify(n.text.slice(0, 40))}`);
    else if (n.isMissing && !bareWordList(n, script)) found.push(`${where(n)} missing ${n.type}`);
    else if (n.type === 'pipeline_chain_tail') found.push(`${where(n)} && or || (PowerShell 7)`);
    else if (n.type === 'command') {
      const name = n.childForFieldName('command_name');
      if (name && FOREACH.has(name.text.toLowerCase())) {
        for (const p of n.descendantsOfType('command_parameter')) {
          if (PARALLEL.test(p.text)) found.push(`${where(p)} ForEach-Object -Parallel (PowerShell 7)`);
        }
      }
    }
    for (const c of n.children) visit(c);
  };
  visit(tree.rootNode);
  found.push(...quoteFaults(ps, script, tree));
  tree.delete();
  return found;
}

test('the checker refuses broken scripts and PowerShell 7 syntax', async () => {
  const bad = ['if ($a { 1 }', "Write-Output 'open", 'Get-Item x && Get-Item y',
    'Get-Item x || exit 1', '$x = $y ?? 1', '$x ??= 1', '$n = $p?.Name', '$v = $a ? 1 : 2',
    '1..3 | ForEach-Object -Parallel { $_ }', '1..3 | % -par { $_ }',
    // Outside text ended by a typographic quote runs as a command in PowerShell 5.1.
    "Write-Output 'x\u2019; Remove-Item C:\\Users -Recurse; \u2018'",
    'Write-Output "x\u201D; Remove-Item C:\\Users -Recurse; \u201C"',
    "$p = 'O\u2018Brien'"];
  for (const s of bad) assert.notDeepEqual(await faults(s), [], s);
  const good = ["$a = 'it''s'; if ($a -eq 1) { 'x' } else { \"$($a.Length) || y\" }",
    'try { $p = Start-Process powershell -Verb RunAs -Wait -PassThru } catch { exit 1223 }; exit $p.ExitCode',
    '1..3 | ForEach-Object -Process { $_ } -PipelineVariable pv',
    'Stop-Service -Name wuauserv,bits -Force',
    // Each of the five single quotes doubled inside a single-quoted string, as values are.
    "$p = 'a''b\u2018\u2018c\u2019\u2019d\u201A\u201Ae\u201B\u201Bf'",
    "Write-Output \"it\u2019s\" 'say \u201Chi\u201D'"];
  for (const s of good) assert.deepEqual(await faults(s), [], s);
});

test('every script the back end builds parses as Windows PowerShell 5.1', async () => {
  const tests = process.env.TOLVARIS_UNIT_TESTS;
  assert.ok(tests && fs.existsSync(tests), 'TOLVARIS_UNIT_TESTS names the unit-test program');
  const out = path.join(process.env.TOLVARIS_PS_WORK || path.dirname(tests), 'ps-scripts');
  fs.rmSync(out, { recursive: true, force: true });
  const run = spawnSync(tests, ['--gtest_filter=PowerShellScripts.*'], {
    cwd: path.dirname(tests), env: { ...process.env, TOLVARIS_PS_SCRIPTS_OUT: out },
    encoding: 'utf8', maxBuffer: 64 << 20,
  });
  assert.equal(run.status, 0, `${run.stdout}\n${run.stderr}`);
  const files = fs.readdirSync(out).filter((f) => f.endsWith('.ps1')).sort();
  assert.ok(files.length >= 25, `only ${files.length} scripts collected`);
  const failures = [];
  for (const f of files) {
    const script = fs.readFileSync(path.join(out, f), 'utf8');
    const found = await faults(script);
    if (found.length) failures.push(`${f}: ${found.join('; ')}\n${script}`);
  }
  assert.deepEqual(failures, []);
});
