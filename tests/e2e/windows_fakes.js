// Windows readings for the browser tests: a stand-in PowerShell first on PATH (fakes/powershell)
// whose Recycle Bin is the fixture's freedesktop trash, where the back end moves items here, and
// helpers to fill that trash and read what was run.
'use strict';

const fs = require('node:fs');
const path = require('node:path');

const FAKES = path.join(__dirname, 'fakes');

// Environment for startSession: the stand-in PowerShell first on PATH; `disk` is "used free".
function windowsEnv(disk) {
  const env = { PATH: `${FAKES}:${process.env.PATH || '/usr/bin:/bin'}` };
  if (disk) env.TOLVARIS_E2E_DISK = disk;
  return env;
}

function trashDir(home) {
  return path.join(home.data, 'Trash');
}

// Puts a file into the fixture's trash as the desktop would, with its info record.
function putInTrash(home, name, content, original) {
  const files = path.join(trashDir(home), 'files');
  const info = path.join(trashDir(home), 'info');
  fs.mkdirSync(files, { recursive: true });
  fs.mkdirSync(info, { recursive: true });
  const where = path.join(files, name);
  fs.writeFileSync(where, content);
  fs.writeFileSync(
    path.join(info, `${name}.trashinfo`),
    `[Trash Info]\nPath=${encodeURI(original || path.join(home.home, name))}\nDeletionDate=2026-12-01T10:00:00\n`,
  );
  return where;
}

// Names in the fixture's trash.
function trashNames(home) {
  const files = path.join(trashDir(home), 'files');
  return fs.existsSync(files) ? fs.readdirSync(files).sort() : [];
}

// The scripts the stand-in PowerShell ran so far, one per entry.
function powershellRuns(home) {
  const log = path.join(home.home, '..', 'powershell.log');
  return fs.existsSync(log) ? fs.readFileSync(log, 'utf8') : '';
}

// Writes `files` ({relative path: content}) under `root`.
function writeTree(root, files) {
  for (const [rel, content] of Object.entries(files)) {
    const p = path.join(root, rel);
    fs.mkdirSync(path.dirname(p), { recursive: true });
    fs.writeFileSync(p, content);
  }
}

module.exports = { windowsEnv, putInTrash, trashNames, trashDir, powershellRuns, writeTree };
