// Core of the reader page: the calls the host makes, the messages the page posts,
// the transport to the host and the gate that holds calls until the book is shown.

// Every function the host calls on `window`, in the order of the bridge protocol.
export const HOST_CALLS = Object.freeze([
  'beginBookBytes', 'appendBookBytes', 'finishBookBytes', 'loadHighlights',
  'updateChapterEntries', 'applyReaderOptions', 'addHighlight', 'removeHighlight',
  'clearSelection', 'goToLocation', 'jumpToTarget', 'searchBook', 'prevPage', 'nextPage',
  'startHandleDrag', 'updateHandleDrag', 'endHandleDrag', 'cancelHandleDrag',
]);

// The book transfer runs before anything is shown, so it never waits at the gate.
export const UNGATED_CALLS = Object.freeze(new Set(['beginBookBytes', 'appendBookBytes', 'finishBookBytes']));

export const MESSAGE_TYPES = Object.freeze(new Set([
  'log', 'anchorCheck', 'tap', 'selection', 'selectionCancel', 'highlightClicked',
  'chapterNoteTap', 'externalLink', 'imageTap', 'linkPreview', 'locationsSaved', 'jsError',
  'pageTable', 'pageChange', 'location', 'toc', 'searchResults',
]));

// A book's own markup reaches the host through these messages, so every one is bounded.
export const LIMITS = Object.freeze({
  message: 12 * 1024 * 1024,
  dataUrl: 8 * 1024 * 1024,
  locations: 4 * 1024 * 1024,
  pageTable: 512 * 1024,
  pageTableSections: 20000,
  logTag: 64,
  logText: 4000,
  errorText: 2000,
  url: 4096,
  previewHtml: 6000,
  previewTitle: 200,
  selectionText: 20000,
  contextText: 64,
  cfi: 2048,
  tocItems: 5000,
  tocLabel: 300,
  searchResults: 1000,
  excerpt: 160,
  anchorResults: 2000,
  outbox: 2000,
  queuedCalls: 5000,
});

// Cuts `text` to at most `max` UTF-16 units without splitting a surrogate pair.
export function cutText(text, max) {
  const s = text == null ? '' : String(text);
  if (s.length <= max) return s;
  let end = Math.max(0, max);
  const code = s.charCodeAt(end - 1);
  if (code >= 0xd800 && code <= 0xdbff) end -= 1;
  return s.slice(0, end);
}

function finiteOr(value, fallback) {
  const n = Number(value);
  return Number.isFinite(n) ? n : fallback;
}

function cutTocItems(items, budget) {
  const out = [];
  for (const item of Array.isArray(items) ? items : []) {
    if (budget.left <= 0) break;
    budget.left -= 1;
    out.push({
      id: cutText(item.id, 200),
      href: cutText(item.href, LIMITS.url),
      label: cutText(String(item.label ?? '').trim(), LIMITS.tocLabel),
      subitems: cutTocItems(item.subitems, budget),
    });
  }
  return out;
}

// Per-type bounds. A message that cannot be made small enough is dropped (null).
const SANITIZERS = {
  log: (p) => ({ tag: cutText(p.tag || 'ReaderJS', LIMITS.logTag), message: cutText(p.message, LIMITS.logText) }),
  jsError: (p) => ({
    fatal: p.fatal === true,
    message: p.message == null ? null : cutText(p.message, LIMITS.errorText),
    reason: p.reason == null ? null : cutText(p.reason, LIMITS.errorText),
    line: p.line == null ? null : finiteOr(p.line, null),
    col: p.col == null ? null : finiteOr(p.col, null),
  }),
  imageTap: (p) => {
    const url = String(p.dataUrl || '');
    if (!url.startsWith('data:image/') || url.length > LIMITS.dataUrl) return null;
    return { dataUrl: url };
  },
  locationsSaved: (p) => {
    const text = p.locations;
    if (typeof text !== 'string' || text.length === 0 || text.length > LIMITS.locations) return null;
    return { locations: text };
  },
  pageTable: (p) => {
    if (!Array.isArray(p.sections) || p.sections.length > LIMITS.pageTableSections) return null;
    if (JSON.stringify(p).length > LIMITS.pageTable) return null;
    return p;
  },
  externalLink: (p) => {
    const url = String(p.url || '');
    return url && url.length <= LIMITS.url ? { url } : null;
  },
  linkPreview: (p) => ({
    target: cutText(p.target, LIMITS.url),
    title: cutText(p.title, LIMITS.previewTitle),
    html: cutText(p.html, LIMITS.previewHtml),
    truncated: p.truncated === true || String(p.html ?? '').length > LIMITS.previewHtml,
  }),
  selection: (p) => ({
    ...p,
    text: cutText(p.text, LIMITS.selectionText),
    prefix: p.prefix == null ? undefined : cutText(p.prefix, LIMITS.contextText),
    suffix: p.suffix == null ? undefined : cutText(p.suffix, LIMITS.contextText),
  }),
  toc: (p) => ({ toc: cutTocItems(p.toc, { left: LIMITS.tocItems }) }),
  // Each message holds every hit found so far; `done` is false while chapters remain, and `cut`
  // names the chapter where the hit list reached its cap and the search stopped.
  searchResults: (p) => ({
    query: cutText(p.query, 200),
    done: p.done !== false,
    searchedChapters: finiteOr(p.searchedChapters, 0),
    totalChapters: finiteOr(p.totalChapters, 0),
    cut: p.cut && typeof p.cut === 'object'
      ? { href: cutText(p.cut.href, LIMITS.url), chapterTitle: cutText(p.cut.chapterTitle, LIMITS.tocLabel) }
      : null,
    results: (Array.isArray(p.results) ? p.results : []).slice(0, LIMITS.searchResults).map((r) => ({
      cfi: cutText(r.cfi, LIMITS.cfi),
      excerpt: cutText(r.excerpt, LIMITS.excerpt * 2),
      href: cutText(r.href, LIMITS.url),
    })),
  }),
  anchorCheck: (p) => ({
    results: (Array.isArray(p.results) ? p.results : []).slice(0, LIMITS.anchorResults).map((r) => ({
      id: cutText(r.id, 200),
      ok: r.ok !== false,
      reason: cutText(r.reason || 'unknown', 64),
    })),
  }),
};

// The JSON text of one message, or null when the type is unknown or the payload too large.
export function encodeMessage(type, payload = {}) {
  if (!MESSAGE_TYPES.has(type)) return null;
  const sanitize = SANITIZERS[type];
  const body = sanitize ? sanitize(payload) : payload;
  if (body == null) return null;
  let text;
  try {
    text = JSON.stringify({ type, ...body });
  } catch {
    return null;
  }
  return text.length <= LIMITS.message ? text : null;
}

// Sends messages to the host. The host injects `window.tessel` (WebView2-style handler) or
// exposes a QWebChannel object named `tessel`; whichever is present first is used. Messages
// posted before either exists wait in a bounded outbox.
export class HostBridge {
  constructor(win, { retryMs = 50, maxQueued = LIMITS.outbox } = {}) {
    this.win = win;
    this.retryMs = retryMs;
    this.maxQueued = maxQueued;
    this.outbox = [];
    this.dropped = 0;
    this.channelObject = null;
    this.channelStarted = false;
    this.retryTimer = null;
  }

  post(type, payload) {
    const text = encodeMessage(type, payload);
    if (text == null) return false;
    this.outbox.push(text);
    if (this.outbox.length > this.maxQueued) {
      this.outbox.shift();
      this.dropped += 1;
    }
    this.flush();
    return true;
  }

  sender() {
    const injected = this.win.tessel;
    if (injected && typeof injected.postMessage === 'function') return (t) => injected.postMessage(t);
    if (this.channelObject) return (t) => this.channelObject.postMessage(t);
    this.startChannel();
    return null;
  }

  startChannel() {
    const win = this.win;
    if (this.channelStarted || typeof win.QWebChannel !== 'function' || !win.qt || !win.qt.webChannelTransport) return;
    this.channelStarted = true;
    // eslint-disable-next-line no-new
    new win.QWebChannel(win.qt.webChannelTransport, (channel) => {
      const obj = channel && channel.objects ? channel.objects.tessel : null;
      if (obj && typeof obj.postMessage === 'function') this.channelObject = obj;
      this.flush();
    });
  }

  flush() {
    const send = this.sender();
    if (!send) {
      if (this.retryTimer == null && this.outbox.length > 0) {
        this.retryTimer = this.win.setTimeout(() => {
          this.retryTimer = null;
          this.flush();
        }, this.retryMs);
      }
      return;
    }
    while (this.outbox.length > 0) send(this.outbox.shift());
  }
}

// Holds host calls until the book is shown, then replays them in arrival order.
export class CallGate {
  constructor({ invoke, ungated = UNGATED_CALLS, maxQueued = LIMITS.queuedCalls, onOverflow = () => {} }) {
    this.invoke = invoke;
    this.ungated = ungated;
    this.maxQueued = maxQueued;
    this.onOverflow = onOverflow;
    this.queue = [];
    this.isOpen = false;
  }

  call(name, args) {
    if (this.isOpen || this.ungated.has(name)) return this.invoke(name, args);
    if (this.queue.length >= this.maxQueued) {
      this.onOverflow(name);
      return undefined;
    }
    this.queue.push([name, args]);
    return undefined;
  }

  open() {
    this.isOpen = true;
    while (this.isOpen && this.queue.length > 0) {
      const [name, args] = this.queue.shift();
      this.invoke(name, args);
    }
  }

  close() {
    this.isOpen = false;
  }
}

export function errorText(error) {
  if (error == null) return 'unknown error';
  if (typeof error === 'string') return error;
  return error.message ? String(error.message) : String(error);
}

// Routes uncaught errors and rejections of the page to the host as "jsError".
export function forwardErrors(win, bridge) {
  win.addEventListener('error', (event) => {
    bridge.post('jsError', {
      message: event.message || errorText(event.error),
      line: event.lineno ?? null,
      col: event.colno ?? null,
    });
  });
  win.addEventListener('unhandledrejection', (event) => {
    bridge.post('jsError', { message: null, reason: errorText(event.reason) });
  });
}

// Defines every host call on `win`, sending it through the gate; a throwing handler becomes
// a "jsError" instead of an exception in the host's script evaluation.
export function installHostCalls(win, gate, bridge) {
  for (const name of HOST_CALLS) {
    win[name] = (...args) => {
      try {
        const result = gate.call(name, args);
        if (result && typeof result.then === 'function') {
          result.catch((e) => bridge.post('jsError', { message: `${name}: ${errorText(e)}` }));
        }
      } catch (e) {
        bridge.post('jsError', { message: `${name}: ${errorText(e)}` });
      }
    };
  }
}
