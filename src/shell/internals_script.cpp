#include "shell/internals_script.h"

namespace shell {
namespace {

// `invoke` POSTs a call to the command channel (JSON or raw bytes, headers beside) and resolves
// with the JSON answer, a Uint8Array for raw bytes, or rejects with the error text. Raw answers
// and large JSON answers are slow through a scheme, so the channel answers with the one-time
// loopback address of their bytes instead, which `invoke` fetches: raw bytes a few MiB at a time,
// each part in a task of its own, so that a large file never holds up a frame. Asked with
// `{ address: true }`, it resolves with `{ address }` for raw bytes held there, for a worker to
// fetch in the same parts, so that their buffer never lives in the page's heap. `deliver` is how
// the native side hands an event to the page: one JSON text that the page parses. The page's
// background colour goes to the window after each load and each change of the look
// ("cn-appearance"), so that the next window starts in it.
constexpr std::string_view script = R"js((() => {
  const key = "@KEY@";
  const listeners = new Map();
  let nextListener = 1;
  const notPassed = "Corvantile could not pass the answer's bytes to the window. Try again.";
  async function fetchHeld(address, read) {
    try {
      const response = await fetch(address, { cache: "no-store" });
      if (response.ok) return await read(response);
    } catch {
      // told below, in words the user can act on
    }
    throw notPassed;
  }
  // The parts in order, each once and the next asked for while one is taken in, until they fill
  // the size every part names.
  async function fetchParts(address) {
    const ask = (part) =>
      fetchHeld(address + "?part=" + part, async (held) => ({
        size: Number(held.headers.get("x-corvantile-size")),
        bytes: new Uint8Array(await held.arrayBuffer()),
      }));
    let { size, bytes } = await ask(0);
    if (size === bytes.length) return bytes;
    const whole = new Uint8Array(size);
    const step = bytes.length;
    let next = null;
    try {
      for (let part = 0, at = 0; ; part += 1) {
        if (bytes.length === 0 || size !== whole.length || at + bytes.length > size) throw notPassed;
        whole.set(bytes, at);
        at += bytes.length;
        if (at === size) return whole;
        const current = next ?? ask(part + 1);
        next = (part + 2) * step < size ? ask(part + 2) : null;
        ({ size, bytes } = await current);
      }
    } finally {
      // Not waited for once a part fails.
      next?.catch(() => {});
    }
  }
  async function invoke(name, payload, headers, options) {
    const raw = payload instanceof ArrayBuffer || ArrayBuffer.isView(payload);
    // The channel's own headers win over a caller's of the same name in any letter case.
    const sent = new Headers();
    for (const [header, value] of Object.entries(headers || {}))
      if (!["content-type", "x-corvantile-key"].includes(header.toLowerCase())) sent.set(header, value);
    sent.set("x-corvantile-key", key);
    sent.set("content-type", raw ? "application/octet-stream" : "application/json");
    const response = await fetch("ipc://localhost/" + encodeURIComponent(name), {
      method: "POST",
      headers: sent,
      body: raw ? payload : JSON.stringify(payload === undefined ? {} : payload),
    });
    const type = response.headers.get("content-type") || "";
    if (response.ok && type.startsWith("application/json")) return response.json();
    if (response.ok && type.startsWith("text/x-corvantile-raw-address")) {
      const address = await response.text();
      return options?.address ? { address } : fetchParts(address);
    }
    if (response.ok && type.startsWith("text/x-corvantile-json-address")) return fetchHeld(await response.text(), (held) => held.json());
    if (response.ok) return new Uint8Array(await response.arrayBuffer());
    throw await response.text();
  }
  async function listen(event, handler) {
    const id = nextListener++;
    if (!listeners.has(event)) listeners.set(event, new Map());
    listeners.get(event).set(id, handler);
    try {
      await invoke("plugin:event|listen", { event, handler: id });
    } catch (error) {
      listeners.get(event).delete(id);
      throw error;
    }
    return async () => {
      listeners.get(event)?.delete(id);
      await invoke("plugin:event|unlisten", { event, eventId: id });
    };
  }
  function deliver(message) {
    const { event, payload } = JSON.parse(message);
    for (const handler of Array.from(listeners.get(event)?.values() ?? [])) {
      try {
        handler({ event, payload });
      } catch (error) {
        console.error(error);
      }
    }
  }
  function tellBackground() {
    if (document.body) window.webkit?.messageHandlers?.pageBackground?.postMessage(getComputedStyle(document.body).backgroundColor);
  }
  window.addEventListener("load", tellBackground);
  window.addEventListener("cn-appearance", tellBackground);
  Object.defineProperty(window, "__CORVANTILE_INTERNALS__", {
    value: Object.freeze({ invoke, listen, deliver, occtBase: "corvantile-occt://localhost/" }),
  });
})();)js";

}  // namespace

std::string internals_script(std::string_view call_key) {
  std::string text(script);
  auto at = text.find("@KEY@");
  text.replace(at, 5, call_key);
  return text;
}

}  // namespace shell
