// The page interface that the bridge gives the page (the same operations as the desktop
// shell's): commands and the folder picker as POSTs with the token, events by long-poll, the
// window operations recorded by the bridge.
#pragma once

#include <cstdint>
#include <string>

namespace tolvaris::e2e {

inline std::string host_script(const std::string& token, std::uint64_t first_seq) {
  std::string js = R"JS((() => {
  'use strict';
  const TOKEN = '@TOKEN@';
  let since = @SEQ@;
  const handlers = new Map();
  let polling = false;

  const post = async (path, body) => {
    const res = await fetch(path, {
      method: 'POST',
      headers: { 'Content-Type': 'application/json', 'X-Tolvaris-Token': TOKEN },
      body: JSON.stringify(body),
    });
    const text = await res.text();
    if (!res.ok || res.headers.get('X-Tolvaris-Outcome') === 'error') throw text;
    return text.length ? JSON.parse(text) : null;
  };
  const pause = (ms) => new Promise((r) => setTimeout(r, ms));

  async function poll() {
    for (;;) {
      try {
        const res = await fetch('/__events?since=' + since, { headers: { 'X-Tolvaris-Token': TOKEN } });
        if (!res.ok) { await pause(500); continue; }
        for (const e of await res.json()) {
          since = Math.max(since, e.seq);
          for (const h of [...(handlers.get(e.event) || [])]) {
            try { h({ event: e.event, payload: e.payload }); } catch (err) { setTimeout(() => { throw err; }); }
          }
        }
      } catch (_) {
        await pause(500);
      }
    }
  }

  const host = {
    invoke(command, args) {
      return post('/__invoke', args === undefined ? { command } : { command, args });
    },
    listen(event, handler) {
      if (!handlers.has(event)) handlers.set(event, new Set());
      handlers.get(event).add(handler);
      if (!polling) { polling = true; poll(); }
      return Promise.resolve(() => { handlers.get(event).delete(handler); });
    },
    minimize() { return post('/__window', { op: 'minimize' }); },
    toggleMaximize() { return post('/__window', { op: 'toggleMaximize' }); },
    close() { return post('/__window', { op: 'close' }); },
    startDragging() { return post('/__window', { op: 'startDragging' }); },
    openFolder(options) {
      return post('/__open_folder', { title: options && options.title !== undefined ? String(options.title) : '' });
    },
    openPath(path) { return post('/__open_path', { path: String(path) }); },
  };
  Object.defineProperty(window, 'tolvarisHost', { value: Object.freeze(host), writable: false, configurable: false });
})();
)JS";
  auto replace = [&js](const std::string& from, const std::string& to) {
    js.replace(js.find(from), from.size(), to);
  };
  replace("@TOKEN@", token);  // hex only
  replace("@SEQ@", std::to_string(first_seq));
  return js;
}

}  // namespace tolvaris::e2e
