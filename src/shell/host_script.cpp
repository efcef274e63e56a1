#include "shell/host_script.h"

namespace tolvaris::shell {

namespace {

// Messages go to the "tolvaris" handler as JSON text and come back as
// {"ok":true,"value":...} or {"ok":false,"error":"..."}. The token stays inside this closure.
constexpr const char* SCRIPT = R"JS((() => {
  "use strict";
  if (window.top !== window || window.tolvarisHost) return;
  const TOKEN = "@TOKEN@";
  const channel = window.webkit.messageHandlers.tolvaris;
  const send = async (msg) => {
    // The token goes first: the shell looks for it there before it reads the rest.
    const raw = await channel.postMessage(JSON.stringify({ token: TOKEN, ...msg }));
    // A call the back end released unanswered (a relaunch going ahead) stays pending.
    if (typeof raw !== "string") return new Promise(() => {});
    const answer = JSON.parse(raw);
    if (!answer.ok) throw answer.error;
    return answer.value;
  };
  const listeners = new Map();
  let nextListener = 1;
  const host = {
    invoke(command, args) {
      const raw = args instanceof ArrayBuffer || ArrayBuffer.isView(args);
      const body = raw || args === undefined ? {} : args;
      return send({ kind: "invoke", command: String(command), raw, args: body });
    },
    listen(event, handler) {
      const id = nextListener++;
      listeners.set(id, { event: String(event), handler });
      return Promise.resolve(() => { listeners.delete(id); });
    },
    minimize() { return send({ kind: "window", op: "minimize" }); },
    toggleMaximize() { return send({ kind: "window", op: "toggle-maximize" }); },
    close() { return send({ kind: "window", op: "close" }); },
    startDragging() { return send({ kind: "window", op: "start-dragging" }); },
    openFolder(options) {
      const title = options && options.title !== undefined ? String(options.title) : "";
      return send({ kind: "dialog", op: "open", title });
    },
    openPath(path) { return send({ kind: "opener", op: "open-path", path: String(path) }); },
  };
  Object.defineProperty(host, "_emit", {
    value(event, payload) {
      for (const { event: name, handler } of [...listeners.values()]) {
        if (name !== event) continue;
        try { handler({ event, payload }); } catch (e) { setTimeout(() => { throw e; }); }
      }
    },
  });
  Object.freeze(host);
  Object.defineProperty(window, "tolvarisHost", { value: host, enumerable: true });

  // Links that would open a new window go to the system's handler instead of the view.
  window.addEventListener("click", (e) => {
    if (e.defaultPrevented || e.button !== 0 || e.metaKey || e.altKey) return;
    const link = e.target instanceof Element ? e.target.closest("a[href]") : null;
    if (!link || !(link.target === "_blank" || e.ctrlKey || e.shiftKey)) return;
    let url;
    try { url = new URL(link.href, location.href); } catch (_) { return; }
    if (!["http:", "https:", "mailto:", "tel:"].includes(url.protocol)) return;
    e.preventDefault();
    send({ kind: "opener", op: "open-url", url: url.href }).catch(() => {});
  });
})();
)JS";

}  // namespace

std::string page_interface_script(const std::string& token) {
  std::string s = SCRIPT;
  const std::string mark = "@TOKEN@";
  s.replace(s.find(mark), mark.size(), token);
  return s;
}

}  // namespace tolvaris::shell
