// The reader itself: assembles the book from the host's byte calls, renders it with epub.js,
// reports positions, and answers every host call. The pure pieces live in the other kernels.

import {
  LIMITS, HostBridge, CallGate, installHostCalls, forwardErrors, errorText, cutText,
} from './kernel.01-core.js';
import {
  normalizeOptions, viewerBox, contentCss, simplifyHtml, previewRoot, findMatches, normalizeQuery, withStyle,
  entityRisk, STYLE_ID, FONT_FILES,
} from './kernel.02-content.js';
import {
  bookFingerprint, encodeLocationsCache, decodeLocationsCache, decodePageTables, pageTableMessage, makeTable,
  PageTableMeasurer, layoutSignature, pageCounters, spineIndexOfCfi, LOCATION_BREAK, MAX_LAYOUTS,
} from './kernel.03-pagetable.js';
import {
  HighlightRegistry, normalizeHighlight, highlightFromArgs, decorationFor, isDrawable, hitTest,
  judgeAnchor, chapterEntryCounts, chapterEntryLabel, rectStyle,
} from './kernel.05-highlights.js';
import { turnPage, scrollPageNumber, WheelTurner } from './kernel.06-turn.js';
import {
  selectionGeometry, SelectionSessions, contextAround, selectionPayload, HandleDrag,
} from './kernel.07-selection.js';
import { classifyTap, isTap, linkKind, pageKeyOf, resolveInternalHref } from './kernel.08-touch.js';

// Largest book the page accepts; the host sends the length first, so a larger one is refused
// before any memory is taken.
export const MAX_BOOK_BYTES = 512 * 1024 * 1024;
const IGNORE_CLASS = 'wrenly-ignore';
const SELECTION_DEBOUNCE_MS = 180;
// Measuring the page table starts once the first page is up, and again after the window
// settles at a new size.
const MEASURE_DELAY_MS = 400;
// A chapter waits at most this long for its fonts and pictures before it is positioned.
const SETTLE_LIMIT_MS = 4000;
// While a search runs, hits found so far are sent at most this often.
const SEARCH_POST_INTERVAL_MS = 300;

// Largest file of a book the page unpacks: a chapter or picture that inflates beyond it is
// refused rather than inflated, so a deflate bomb cannot take the page's memory.
export const MAX_ENTRY_BYTES = 64 * 1024 * 1024;

const MIME_TYPES = new Map([
  ['css', 'text/css'], ['xhtml', 'application/xhtml+xml'], ['html', 'text/html'], ['htm', 'text/html'],
  ['xml', 'application/xml'], ['svg', 'image/svg+xml'], ['jpg', 'image/jpeg'], ['jpeg', 'image/jpeg'],
  ['png', 'image/png'], ['gif', 'image/gif'], ['webp', 'image/webp'], ['bmp', 'image/bmp'],
  ['ttf', 'font/ttf'], ['otf', 'font/otf'], ['woff', 'font/woff'], ['woff2', 'font/woff2'],
  ['mp3', 'audio/mpeg'], ['m4a', 'audio/mp4'], ['mp4', 'video/mp4'], ['js', 'text/javascript'],
]);

// The extension of a path inside the book, as epub.js reads it.
export function extensionOf(url) {
  const name = String(url).split(/[?#]/)[0].split('/').pop();
  const dot = name.lastIndexOf('.');
  return dot > 0 ? name.slice(dot + 1) : '';
}

// Inflates one entry of the book's zip, giving up as soon as it grows past `cap` bytes: the
// size the zip declares may lie.
export function readEntry(entry, cap = MAX_ENTRY_BYTES) {
  const declared = Number(entry._data && entry._data.uncompressedSize);
  if (declared > cap) return Promise.reject(new Error(`${entry.name} too large: ${declared} bytes`));
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    let refused = false;
    const stream = entry.internalStream('uint8array');
    stream.on('data', (chunk) => {
      if (refused) return;
      size += chunk.length;
      if (size > cap) {
        refused = true;
        stream.pause();
        reject(new Error(`${entry.name} too large: over ${cap} bytes`));
        return;
      }
      chunks.push(chunk);
    });
    stream.on('error', (e) => reject(e));
    stream.on('end', () => {
      if (refused) return;
      const bytes = new Uint8Array(size);
      let at = 0;
      for (const chunk of chunks) {
        bytes.set(chunk, at);
        at += chunk.length;
      }
      resolve(bytes);
    });
    stream.resume();
  });
}

// epub.js reads every file of the book through its archive, whose reads never fail: an entry
// that cannot be inflated left the book opening for ever. The guarded archive reads each entry
// within `cap` bytes, keeps the XML parser from markup that declares entities to expand
// (entityRisk), and hands every failure to its caller: the book then reports that it cannot
// be opened, or, for a picture or a style sheet, opens without it.
export function guardArchive(archive, cap = MAX_ENTRY_BYTES) {
  const bytesOf = async (url) => {
    const path = String(url);
    const entry = archive.zip && archive.zip.file(decodeURIComponent(path.slice(1)));
    if (!entry) throw new Error(`not in the book: ${cutText(path, 200)}`);
    return readEntry(entry, cap);
  };
  archive.getText = async (url) => {
    const text = new TextDecoder('utf-8').decode(await bytesOf(url));
    const risk = entityRisk(text);
    if (risk) throw new Error(`${cutText(String(url), 200)} refused: ${risk}`);
    return text;
  };
  archive.getBlob = async (url, mimeType) => new Blob([await bytesOf(url)], {
    type: mimeType || MIME_TYPES.get(extensionOf(url).toLowerCase()) || 'application/octet-stream',
  });
  archive.request = async (url, type) => {
    const kind = type || extensionOf(url);
    const response = kind === 'blob' ? await archive.getBlob(url) : await archive.getText(url);
    return archive.handleResponse(response, kind);
  };
  archive.createUrl = async (url) => {
    if (url in archive.urlCache) return archive.urlCache[url];
    const made = URL.createObjectURL(await archive.getBlob(url));
    archive.urlCache[url] = made;
    return made;
  };
}

export function decodeBase64(text, atobFn = globalThis.atob) {
  const binary = atobFn(String(text));
  const bytes = new Uint8Array(binary.length);
  for (let i = 0; i < binary.length; i += 1) bytes[i] = binary.charCodeAt(i);
  return bytes;
}

// Collects the book's bytes from the begin/append/finish calls into one buffer.
export class BookAssembler {
  constructor() {
    this.buffer = null;
    this.filled = 0;
  }

  begin(length) {
    const n = Number(length);
    if (!Number.isInteger(n) || n < 0) throw new Error(`invalid book length ${length}`);
    if (n > MAX_BOOK_BYTES) throw new Error(`book too large: ${n} bytes`);
    this.buffer = new Uint8Array(n);
    this.filled = 0;
  }

  append(base64) {
    if (!this.buffer) throw new Error('appendBookBytes before beginBookBytes');
    const bytes = decodeBase64(base64);
    if (this.filled + bytes.length > this.buffer.length) throw new Error('book bytes exceed the announced length');
    this.buffer.set(bytes, this.filled);
    this.filled += bytes.length;
  }

  finish() {
    if (!this.buffer) throw new Error('finishBookBytes before beginBookBytes');
    if (this.filled !== this.buffer.length) {
      throw new Error(`book incomplete: ${this.filled} of ${this.buffer.length} bytes`);
    }
    const bytes = this.buffer;
    this.buffer = null;
    return bytes.buffer;
  }
}

function flattenToc(items, out = []) {
  for (const item of items || []) {
    out.push(item);
    flattenToc(item.subitems, out);
  }
  return out;
}

function tocToMessage(items) {
  return (items || []).map((item) => ({
    id: item.id || '',
    href: item.href || '',
    label: String(item.label || '').trim(),
    subitems: tocToMessage(item.subitems),
  }));
}

const BLOCK_TAGS = new Set(['p', 'div', 'li', 'blockquote', 'pre', 'section', 'article', 'aside', 'body',
  'h1', 'h2', 'h3', 'h4', 'h5', 'h6', 'td', 'th', 'dd', 'dt', 'figcaption', 'header', 'footer']);

function blockOf(node) {
  let n = node.parentNode;
  while (n && n.nodeType === 1 && !BLOCK_TAGS.has(n.localName)) n = n.parentNode;
  return n;
}

// The text nodes of a chapter and, for search, their texts with a line break after each block,
// so excerpts do not run paragraphs together; matches still span inline markup.
function searchableText(doc) {
  const nodes = [];
  if (!doc || !doc.body) return { nodes, texts: [] };
  const walker = doc.createTreeWalker(doc.body, 4);
  for (let n = walker.nextNode(); n; n = walker.nextNode()) {
    const parent = n.parentNode && n.parentNode.localName;
    if (parent !== 'script' && parent !== 'style') nodes.push(n);
  }
  const texts = nodes.map((n, i) => (i + 1 < nodes.length && blockOf(n) !== blockOf(nodes[i + 1]) ? `${n.nodeValue}\n` : n.nodeValue));
  return { nodes, texts };
}

const nextTick = (win) => new Promise((resolve) => win.setTimeout(resolve, 0));
const delay = (win, ms) => new Promise((resolve) => win.setTimeout(resolve, ms));

// The next painted frame (or a short wait where frames are not painted, as in a hidden window).
function nextFrame(win) {
  return Promise.race([new Promise((resolve) => win.requestAnimationFrame(() => resolve())), delay(win, 50)]);
}

// A chapter parsed the way the reader shows it. epub.js serialises the chapter and hands it
// to its frame through `srcdoc`, which the HTML parser reads: tables gain a tbody, misnested
// markup is mended. Search, previews and anchor checks work on this tree, so every CFI they
// make or test resolves on the shown page. A chapter that was not loaded before is unloaded
// again, so a search through the book does not keep every chapter in memory.
async function renderedDocument(book, section, win) {
  const wasLoaded = Boolean(section.contents);
  const markup = await section.render(book.load.bind(book));
  if (!wasLoaded) section.unload();
  return new win.DOMParser().parseFromString(markup, 'text/html');
}

// Waits until a chapter's fonts and pictures are in and its frame has its final size, so that
// a jump is positioned on the final layout.
async function settleView(win, view, fontFamily) {
  const doc = view && view.document;
  if (!doc) return;
  const waits = [];
  const font = FONT_FILES[fontFamily];
  if (font && doc.fonts) waits.push(doc.fonts.load(`1em "${font.family}"`));
  for (const img of Array.from(doc.images || [])) {
    if (!img.complete) {
      waits.push(new Promise((resolve) => {
        img.addEventListener('load', resolve, { once: true });
        img.addEventListener('error', resolve, { once: true });
      }));
    }
  }
  if (doc.fonts) waits.push(doc.fonts.ready);
  await Promise.race([Promise.allSettled(waits), delay(win, SETTLE_LIMIT_MS)]);
  await nextFrame(win);
  if (view.iframe && view.contents) view.expand();
}

// epub.js positions a jump as soon as a chapter's frame has loaded; every way it adds a
// chapter waits for the chapter to settle first.
function settleBeforePositioning(rendition, fontFamilyOf, win) {
  return rendition.started.then(() => {
    const manager = rendition.manager;
    for (const name of ['add', 'append', 'prepend']) {
      const original = manager[name].bind(manager);
      manager[name] = (...args) => original(...args).then((view) => settleView(win, view, fontFamilyOf()).then(() => view));
    }
  });
}

// epub.js limits pictures to the page once a chapter is shown; the chapter style sheet does
// it from the first layout instead, so nothing moves after a jump was positioned.
function dropLateImageRules(rendition) {
  const hook = rendition.hooks.content;
  hook.hooks = hook.hooks.filter((fn) => fn.name !== 'bound adjustImages');
}

// epub.js never rejects `book.opened` for a broken file; it emits "openFailed" instead.
function openedOrFailed(book) {
  return new Promise((resolve, reject) => {
    book.on('openFailed', reject);
    book.opened.then(resolve, reject);
  });
}

export class ReaderPage {
  constructor(win, bridge, { ePub, viewer, status }) {
    this.win = win;
    this.bridge = bridge;
    this.ePub = ePub;
    this.viewer = viewer;
    this.status = status;
    this.assembler = new BookAssembler();
    this.options = normalizeOptions({});
    this.book = null;
    this.rendition = null;
    this.fingerprint = '';
    this.byteLength = 0;
    this.locationsReady = false;
    // The table of the current layout, or null while it is being measured; pageTables holds
    // every known layout's chapter page counts, most recent first.
    this.pageTable = null;
    this.pageTables = new Map();
    this.cachedLayout = null;
    this.measureRendition = null;
    this.measureTimer = null;
    this.pageMeasurer = new PageTableMeasurer({
      measure: (index) => this.measureSection(index),
      pause: () => nextTick(this.win),
    });
    this.sectionLabels = [];
    this.lastLocation = null;
    this.highlights = new HighlightRegistry();
    this.chapterCounts = new Map();
    // Highlights whose CFI does not resolve: epub.js logs every failed attempt to the console,
    // which the host writes to its log, so they are not tried again on every page turn.
    this.unanchored = new Set();
    this.sessions = new SelectionSessions(() => `s${Date.now().toString(36)}${Math.random().toString(36).slice(2, 8)}`);
    this.handleDrag = new HandleDrag();
    this.pointer = null;
    this.selectionTimer = null;
    this.searchToken = 0;
    this.lastSelectionKey = '';
    this.wheel = new WheelTurner();
    this.gate = new CallGate({
      invoke: (name, args) => this[name](...args),
      onOverflow: (name) => this.log(`call dropped while loading: ${name}`),
    });
  }

  log(message) {
    this.bridge.post('log', { tag: 'ReaderPage', message });
  }

  showStatus(text, isError = false) {
    this.status.textContent = text;
    this.status.hidden = !text;
    this.status.classList.toggle('error', isError);
  }

  // ---- book transfer ----

  beginBookBytes(length) {
    this.assembler.begin(length);
    this.byteLength = Number(length);
  }

  appendBookBytes(base64) {
    this.assembler.append(base64);
  }

  async finishBookBytes(options, cfi, locationsText, pageTableText) {
    const started = this.win.performance.now();
    this.options = normalizeOptions(options, this.options);
    this.applyPageStyle();
    this.closeBook();
    let data;
    try {
      data = this.assembler.finish();
      this.book = this.ePub(data, { replacements: 'blobUrl' });
      // The archive exists once the book is made; the first read comes after the zip is indexed.
      guardArchive(this.book.archive);
      await openedOrFailed(this.book);
      // After the book's own hook, which puts the resource URLs in.
      this.book.spine.hooks.serialize.register((output, section) => {
        section.output = withStyle(section.output, this.chapterCss());
      });
    } catch (e) {
      this.failOpen(e);
      return;
    }
    const book = this.book;
    const opened = this.win.performance.now();
    book.locations.pause = 1;
    this.fingerprint = bookFingerprint(this.byteLength, book.spine.length);
    const cachedLocations = decodeLocationsCache(locationsText, this.fingerprint);
    if (cachedLocations) {
      book.locations.load(cachedLocations);
      this.locationsReady = true;
    }
    this.pageTables = decodePageTables(pageTableText, { fingerprint: this.fingerprint, spineLength: book.spine.length });
    this.cachedLayout = this.pageTables.keys().next().value || null;
    // Before the first page, so its location already carries the book's page numbers.
    this.applyPageStyle();
    this.refreshPageTable();
    try {
      await this.createRendition(typeof cfi === 'string' && cfi ? cfi : undefined);
    } catch (e) {
      this.failOpen(e);
      return;
    }
    this.showStatus('');
    this.log(`book shown: unpacked in ${Math.round(opened - started)} ms, first page in ${Math.round(this.win.performance.now() - opened)} ms`);
    book.loaded.navigation.then((nav) => this.publishToc(nav.toc)).catch((e) => this.log(`toc failed: ${errorText(e)}`));
    this.gate.open();
    if (!this.locationsReady) this.generateLocations();
  }

  // A second book in the same page replaces the first one completely.
  closeBook() {
    this.gate.close();
    this.pageMeasurer.cancel();
    this.win.clearTimeout(this.measureTimer);
    if (this.measureRendition) {
      this.measureRendition.destroy();
      this.measureRendition.wrenlyHost.remove();
    }
    this.measureRendition = null;
    if (this.rendition) this.rendition.destroy();
    if (this.book) this.book.destroy();
    this.rendition = null;
    this.book = null;
    this.lastLocation = null;
    this.pageTable = null;
    this.locationsReady = false;
    this.searchToken += 1;
  }

  failOpen(error) {
    this.showStatus('无法打开这本书：文件已损坏或不是有效的 EPUB', true);
    this.bridge.post('jsError', { message: `open book failed: ${errorText(error)}`, fatal: true });
  }

  async generateLocations() {
    const book = this.book;
    try {
      await book.locations.generate(LOCATION_BREAK);
    } catch (e) {
      this.log(`locations failed: ${errorText(e)}`);
      return;
    }
    if (book !== this.book) return;
    this.locationsReady = true;
    const text = encodeLocationsCache(this.fingerprint, JSON.parse(book.locations.save()));
    if (text) this.bridge.post('locationsSaved', { locations: text });
    this.reportLocation();
  }

  publishToc(toc) {
    const flat = flattenToc(toc);
    const labels = [];
    for (const item of flat) {
      const section = this.book.spine.get(String(item.href || '').split('#')[0]);
      if (section && labels[section.index] == null) labels[section.index] = String(item.label || '').trim();
    }
    this.sectionLabels = labels;
    this.bridge.post('toc', { toc: tocToMessage(toc) });
    this.reportLocation();
  }

  chapterTitleOf(index) {
    for (let i = index; i >= 0; i -= 1) if (this.sectionLabels[i]) return this.sectionLabels[i];
    return '';
  }

  // ---- layout and rendition ----

  box() {
    return viewerBox(this.options, { width: this.win.innerWidth, height: this.win.innerHeight });
  }

  applyPageStyle() {
    const o = this.options;
    const doc = this.win.document;
    doc.documentElement.style.backgroundColor = o.background;
    doc.body.style.backgroundColor = o.background;
    doc.body.style.color = o.color;
    const b = this.box();
    Object.assign(this.viewer.style, { left: `${b.left}px`, top: `${b.top}px`, width: `${b.width}px`, height: `${b.height}px` });
    return b;
  }

  renditionSettings(box) {
    return {
      width: box.width,
      height: box.height,
      // One chapter at a time in both modes: epub.js's continuous manager loses the position
      // when it adds chapters above the one shown.
      flow: this.options.turnMode === 'scroll' ? 'scrolled-doc' : 'paginated',
      manager: 'default',
      spread: 'none',
      allowScriptedContent: false,
      ignoreClass: IGNORE_CLASS,
    };
  }

  async createRendition(target) {
    const b = this.applyPageStyle();
    this.viewer.textContent = '';
    const rendition = this.book.renderTo(this.viewer, this.renditionSettings(b));
    this.rendition = rendition;
    dropLateImageRules(rendition);
    settleBeforePositioning(rendition, () => this.options.fontFamily, this.win);
    rendition.hooks.content.register((contents) => this.prepareContents(contents));
    rendition.on('rendered', (section, view) => this.drawView(view));
    rendition.on('relocated', (location) => this.onRelocated(location));
    this.watchScroll(rendition);
    try {
      await rendition.display(target);
    } catch (e) {
      if (target === undefined) throw e;
      this.log(`start location not found, opening at the beginning: ${errorText(e)}`);
      await rendition.display();
    }
  }

  watchScroll(rendition) {
    const container = rendition.manager && rendition.manager.container;
    if (!container) return;
    let timer = null;
    container.addEventListener('scroll', () => {
      if (this.options.turnMode !== 'scroll') return;
      this.win.clearTimeout(timer);
      timer = this.win.setTimeout(() => this.reportLocation(), 150);
    });
  }

  applyReaderOptions(raw) {
    const before = this.options;
    this.options = normalizeOptions(raw, before);
    if (!this.rendition) return;
    const b = this.applyPageStyle();
    for (const contents of this.rendition.getContents()) this.styleContents(contents);
    if (before.turnMode !== this.options.turnMode) {
      // epub.js re-lays the chapter out in the new flow and returns to the current position.
      this.rendition.flow(this.options.turnMode === 'scroll' ? 'scrolled-doc' : 'paginated');
    }
    this.rendition.resize(b.width, b.height);
    this.refreshPageTable();
  }

  onResize() {
    if (!this.rendition) return;
    const b = this.applyPageStyle();
    this.rendition.resize(b.width, b.height);
    this.refreshPageTable();
  }

  // ---- positions ----

  onRelocated(location) {
    if (!this.lastLocation) this.showStatus('');
    this.lastLocation = location;
    this.redrawAll();
    this.reportLocation();
  }

  reportLocation() {
    const location = this.lastLocation;
    if (!location || !location.start) return;
    const start = location.start;
    const counters = pageCounters(this.pageTable, start.index, start.displayed);
    const msg = { cfi: start.cfi, chapterTitle: this.chapterTitleOf(start.index), ...counters };
    if (this.locationsReady) {
      const p = this.book.locations.percentageFromCfi(start.cfi);
      if (typeof p === 'number' && Number.isFinite(p)) msg.percentage = location.atEnd ? 1 : p;
    }
    if (this.options.turnMode === 'scroll') {
      const c = this.rendition.manager && this.rendition.manager.container;
      msg.currentPage = c ? scrollPageNumber(c.scrollTop, c.clientHeight) : 0;
    } else {
      msg.currentPage = counters.globalPage || counters.chapterCurrentPage;
    }
    this.bridge.post('location', msg);
  }

  // ---- the page table ----

  chapterCss() {
    return contentCss(this.options, this.win.location.href, this.box().height);
  }

  currentLayout() {
    // The fonts' address changes with the server's port; it does not change the layout.
    return layoutSignature(contentCss(this.options, 'http://wrenly.invalid/', this.box().height), this.box(), this.options.turnMode);
  }

  // Shows the book's page numbers of the current layout when they are known, else hides them
  // and measures the book again once the layout has settled.
  refreshPageTable() {
    if (!this.book) return;
    const layout = this.currentLayout();
    if (this.pageTable && this.pageTable.layout === layout) return;
    this.pageMeasurer.cancel();
    this.win.clearTimeout(this.measureTimer);
    const known = this.pageTables.get(layout);
    if (known) {
      // A layout taken from the cache as it was stored needs no new cache write.
      this.usePageTable(makeTable(layout, known), layout !== this.cachedLayout);
      this.cachedLayout = null;
      return;
    }
    this.cachedLayout = null;
    this.pageTable = null;
    this.postCounters();
    this.measureTimer = this.win.setTimeout(() => this.measurePages(layout), MEASURE_DELAY_MS);
  }

  usePageTable(table, store) {
    this.pageTable = table;
    this.pageTables.delete(table.layout);
    this.pageTables = new Map([[table.layout, table.sections], ...this.pageTables].slice(0, MAX_LAYOUTS));
    if (store) this.bridge.post('pageTable', pageTableMessage(this.fingerprint, table, this.pageTables));
    this.postCounters();
  }

  postCounters() {
    const start = this.lastLocation && this.lastLocation.start;
    if (start) this.bridge.post('pageChange', pageCounters(this.pageTable, start.index, start.displayed));
  }

  measurePages(layout) {
    const book = this.book;
    if (!book || layout !== this.currentLayout()) return;
    if (!this.lastLocation) {
      // Not before the first page is up: measuring competes with it for the renderer.
      this.measureTimer = this.win.setTimeout(() => this.measurePages(layout), MEASURE_DELAY_MS);
      return;
    }
    this.prepareMeasurer();
    this.pageMeasurer.start(book.spine.length, (sections) => {
      if (book !== this.book || layout !== this.currentLayout()) return;
      this.measureRendition.manager.clear();
      this.usePageTable(makeTable(layout, sections), true);
    }).catch((e) => this.log(`page table failed: ${errorText(e)}`));
  }

  // A hidden copy of the reader, laid out like the shown one, that shows each chapter once to
  // count its pages.
  prepareMeasurer() {
    const box = this.box();
    const settings = this.renditionSettings(box);
    let rendition = this.measureRendition;
    if (!rendition) {
      const host = this.win.document.createElement('div');
      host.className = 'wrenly-measure';
      this.win.document.body.appendChild(host);
      rendition = new this.ePub.Rendition(this.book, settings);
      rendition.wrenlyHost = host;
      dropLateImageRules(rendition);
      settleBeforePositioning(rendition, () => this.options.fontFamily, this.win);
      rendition.attachTo(host);
      this.measureRendition = rendition;
    } else {
      if (rendition.settings.flow !== settings.flow) rendition.flow(settings.flow);
      rendition.resize(box.width, box.height);
    }
    Object.assign(rendition.wrenlyHost.style, { width: `${box.width}px`, height: `${box.height}px` });
  }

  async measureSection(index) {
    const rendition = this.measureRendition;
    const section = this.book.spine.get(index);
    if (!section) return 1;
    await rendition.display(section.href);
    const view = rendition.manager.views.first();
    if (view && view.contents) {
      // The shown chapter ends with its thoughts entry; the copy must end the same way.
      this.addChapterEntry(view.contents);
      await nextFrame(this.win);
      view.expand();
    }
    const location = rendition.currentLocation();
    const total = location && location.start && location.start.displayed ? location.start.displayed.total : 0;
    return total > 0 ? total : 1;
  }

  // ---- chapter documents ----

  styleContents(contents) {
    const doc = contents.document;
    let style = doc.getElementById(STYLE_ID);
    if (!style) {
      style = doc.createElement('style');
      style.id = STYLE_ID;
      doc.head.appendChild(style);
    }
    const css = this.chapterCss();
    if (style.textContent !== css) style.textContent = css;
  }

  prepareContents(contents) {
    const doc = contents.document;
    this.styleContents(contents);
    this.addChapterEntry(contents);
    doc.addEventListener('mousedown', (e) => this.onPointerDown(e), true);
    doc.addEventListener('click', (e) => this.onContentClick(e, contents), true);
    doc.addEventListener('selectionchange', () => this.scheduleSelectionReport(contents));
    doc.addEventListener('wheel', (e) => this.onWheel(e), { passive: true });
    doc.addEventListener('keydown', (e) => this.onKey(e), true);
  }

  onKey(event) {
    const turn = pageKeyOf(event);
    if (!turn) return;
    event.preventDefault();
    this.bridge.post('key', { turn });
  }

  // The chapter's own CFI (its body element); chapter thoughts are stored under it.
  chapterCfi(contents) {
    return `epubcfi(${contents.cfiBase}!/4)`;
  }

  addChapterEntry(contents) {
    const doc = contents.document;
    if (!doc.body || doc.querySelector('.wrenly-chapter-entry')) return;
    const cfi = this.chapterCfi(contents);
    const entry = doc.createElement('div');
    entry.className = `wrenly-chapter-entry ${IGNORE_CLASS}`;
    entry.setAttribute('data-cfi', cfi);
    entry.textContent = chapterEntryLabel(this.chapterCounts.get(cfi) || 0);
    doc.body.appendChild(entry);
  }

  updateChapterEntries(list) {
    this.chapterCounts = chapterEntryCounts(list);
    if (!this.rendition) return;
    for (const contents of this.rendition.getContents()) {
      const entry = contents.document.querySelector('.wrenly-chapter-entry');
      if (entry) entry.textContent = chapterEntryLabel(this.chapterCounts.get(entry.getAttribute('data-cfi')) || 0);
    }
  }

  // ---- clicks and taps ----

  frameOffset(contents) {
    const frame = contents.window.frameElement;
    const r = frame ? frame.getBoundingClientRect() : { left: 0, top: 0 };
    return { left: r.left, top: r.top };
  }

  viewport() {
    return { width: this.win.innerWidth, height: this.win.innerHeight };
  }

  onPointerDown(e) {
    this.pointer = { x: e.screenX, y: e.screenY, time: Date.now(), hadSelection: this.sessions.active };
    // A new press starts a new gesture: whatever it selects is a new session.
    if (!this.handleDrag.active) this.sessions.end();
  }

  pressWasTap(e) {
    return isTap(this.pointer, { x: e.screenX, y: e.screenY, time: Date.now() });
  }

  onContentClick(e, contents) {
    const target = e.target && e.target.nodeType === 1 ? e.target : e.target && e.target.parentElement;
    const entry = target && target.closest('.wrenly-chapter-entry');
    if (entry) {
      e.preventDefault();
      e.stopImmediatePropagation();
      this.bridge.post('chapterNoteTap', { cfi: entry.getAttribute('data-cfi'), chapterTitle: this.chapterTitleOf(contents.sectionIndex) });
      return;
    }
    const link = target && target.closest('a[href]');
    if (link) {
      // Capturing here keeps epub.js's own link handler from jumping away.
      e.preventDefault();
      e.stopImmediatePropagation();
      this.openLink(link, contents);
      return;
    }
    if (!this.pressWasTap(e)) return;
    const sel = contents.window.getSelection();
    if (sel && !sel.isCollapsed && String(sel).trim()) return;
    const hit = hitTest(contents.wrenlyRects || new Map(), e.clientX, e.clientY);
    if (hit) {
      this.postHighlightClicked(hit, contents);
      return;
    }
    const image = target && target.closest('img');
    if (image && this.postImage(image)) return;
    const offset = this.frameOffset(contents);
    this.postTap(e.clientX + offset.left);
  }

  // Scroll mode scrolls natively; in paginated mode the wheel turns pages.
  onWheel(e) {
    if (!this.rendition || this.options.turnMode === 'scroll') return;
    const delta = Math.abs(e.deltaY) >= Math.abs(e.deltaX) ? e.deltaY : e.deltaX;
    const direction = this.wheel.feed(e.deltaMode === 1 ? delta * 40 : delta, Date.now());
    if (direction) turnPage(this.rendition, direction);
  }

  onPageClick(e) {
    if (!this.pressWasTap(e)) return;
    this.postTap(e.clientX);
  }

  postTap(x) {
    this.bridge.post('tap', { action: classifyTap({ x, width: this.win.innerWidth, turnMode: this.options.turnMode }) });
  }

  postHighlightClicked(id, contents) {
    const entry = this.highlights.byId.get(id);
    if (!entry) return;
    const rects = contents.wrenlyRects.get(id) || [];
    const geometry = selectionGeometry(rects, this.frameOffset(contents), this.viewport());
    this.bridge.post('highlightClicked', { id, cfiRange: entry.cfiRange, ...(geometry || {}) });
  }

  // The tapped picture as a data URL for the host's viewer; false when it cannot be shown.
  postImage(img) {
    const width = img.naturalWidth;
    const height = img.naturalHeight;
    if (!width || !height) return false;
    const scale = Math.min(1, 4096 / Math.max(width, height));
    const canvas = this.win.document.createElement('canvas');
    canvas.width = Math.round(width * scale);
    canvas.height = Math.round(height * scale);
    canvas.getContext('2d').drawImage(img, 0, 0, canvas.width, canvas.height);
    let dataUrl = canvas.toDataURL('image/png');
    if (dataUrl.length > LIMITS.dataUrl) dataUrl = canvas.toDataURL('image/jpeg', 0.85);
    if (dataUrl.length > LIMITS.dataUrl) {
      this.log(`image too large to show: ${width}x${height}`);
      return false;
    }
    return this.bridge.post('imageTap', { dataUrl });
  }

  openLink(link, contents) {
    const href = link.getAttribute('href');
    const kind = linkKind(href);
    if (kind === 'external') {
      this.bridge.post('externalLink', { url: cutText(href.trim(), LIMITS.url) });
      return;
    }
    if (kind !== 'internal') return;
    const section = this.book.spine.get(contents.sectionIndex);
    const target = resolveInternalHref(section ? section.href : '', href);
    this.previewTarget(target, String(link.textContent || '').trim()).catch((e) => {
      this.log(`link preview failed: ${errorText(e)}`);
      this.bridge.post('linkPreview', { target, title: '', html: '', truncated: false });
    });
  }

  async previewTarget(target, linkText) {
    const [path, hash] = target.split('#');
    const section = this.book.spine.get(path);
    if (!section) throw new Error(`no section for ${path}`);
    const doc = await renderedDocument(this.book, section, this.win);
    const element = hash ? doc.getElementById(decodeURIComponent(hash)) : doc.body;
    const { html, truncated } = element ? simplifyHtml(previewRoot(element)) : { html: '', truncated: false };
    const title = hash ? linkText : this.chapterTitleOf(section.index);
    this.bridge.post('linkPreview', { target, title, html, truncated });
  }

  jumpToTarget(target) {
    return this.goToLocation(target);
  }

  goToLocation(target) {
    if (typeof target !== 'string' || !target) return undefined;
    return this.rendition.display(target).catch((e) => this.log(`cannot go to ${cutText(target, 200)}: ${errorText(e)}`));
  }

  prevPage() {
    return turnPage(this.rendition, 'prev');
  }

  nextPage() {
    return turnPage(this.rendition, 'next');
  }

  // ---- selection ----

  scheduleSelectionReport(contents) {
    if (this.handleDrag.active) return;
    this.win.clearTimeout(this.selectionTimer);
    this.selectionTimer = this.win.setTimeout(() => this.reportSelection(contents), SELECTION_DEBOUNCE_MS);
  }

  reportSelection(contents) {
    const sel = contents.window.getSelection();
    const range = sel && sel.rangeCount > 0 && !sel.isCollapsed ? sel.getRangeAt(0) : null;
    const text = range ? range.toString().trim() : '';
    if (!range || !text) {
      // A press on a selection collapses it; the tap that follows lets the host dismiss it,
      // so only a selection that vanished otherwise is reported as cancelled.
      const pressing = this.pointer && Date.now() - this.pointer.time < 1000 && this.pointer.hadSelection;
      if (this.sessions.active && !pressing) this.bridge.post('selectionCancel', {});
      this.sessions.end();
      return;
    }
    this.postSelection(contents, range);
  }

  postSelection(contents, range) {
    const geometry = selectionGeometry(range.getClientRects(), this.frameOffset(contents), this.viewport());
    if (!geometry) return;
    const doc = contents.document;
    const before = doc.createRange();
    before.setStart(doc.body, 0);
    before.setEnd(range.startContainer, range.startOffset);
    const after = doc.createRange();
    after.setStart(range.endContainer, range.endOffset);
    after.setEnd(doc.body, doc.body.childNodes.length);
    const { prefix, suffix } = contextAround(before.toString(), after.toString());
    let cfiRange;
    try {
      cfiRange = contents.cfiFromRange(range, IGNORE_CLASS);
    } catch (e) {
      this.log(`selection cfi failed: ${errorText(e)}`);
      return;
    }
    const payload = selectionPayload({ text: range.toString(), cfiRange, prefix, suffix, geometry });
    // Setting a selection during a handle drag fires selectionchange too; one report per
    // distinct selection is enough.
    const key = JSON.stringify([cfiRange, geometry.rect]);
    if (key === this.lastSelectionKey && this.sessions.active) return;
    this.lastSelectionKey = key;
    this.bridge.post('selection', { ...this.sessions.next(), ...payload });
  }

  clearSelection() {
    this.handleDrag.finish();
    for (const contents of this.rendition.getContents()) contents.window.getSelection().removeAllRanges();
    this.sessions.end();
  }

  startHandleDrag(which) {
    if (which !== 'start' && which !== 'end') return;
    for (const contents of this.rendition.getContents()) {
      if (this.handleDrag.start(which, contents)) return;
    }
  }

  updateHandleDrag(x, y) {
    if (!this.handleDrag.active) return;
    const { contents } = this.handleDrag.state;
    const offset = this.frameOffset(contents);
    const range = this.handleDrag.update(Number(x) - offset.left, Number(y) - offset.top);
    if (range) this.postSelection(contents, range);
  }

  endHandleDrag(x, y) {
    if (!this.handleDrag.active) return;
    this.updateHandleDrag(x, y);
    const state = this.handleDrag.finish();
    const sel = state.contents.window.getSelection();
    if (sel.rangeCount > 0 && !sel.isCollapsed) this.postSelection(state.contents, sel.getRangeAt(0));
  }

  cancelHandleDrag() {
    const state = this.handleDrag.cancel();
    if (state) this.postSelection(state.contents, state.original);
  }

  // ---- highlights ----

  loadHighlights(list) {
    const entries = (Array.isArray(list) ? list : []).map(normalizeHighlight).filter(Boolean);
    this.highlights.replaceAll(entries);
    this.unanchored.clear();
    this.redrawAll();
    this.checkAnchors(entries).catch((e) => this.log(`anchor check failed: ${errorText(e)}`));
  }

  addHighlight(...args) {
    const entry = highlightFromArgs(args);
    if (!entry) return;
    this.highlights.put(entry);
    this.unanchored.delete(entry.id);
    this.redrawAll();
  }

  removeHighlight(cfiRange, id) {
    this.highlights.remove(cfiRange, id);
    this.redrawAll();
  }

  redrawAll() {
    if (!this.rendition) return;
    const views = this.rendition.views();
    for (const view of Array.isArray(views) ? views : views.all()) this.drawView(view);
  }

  drawView(view) {
    if (!view || !view.contents || !view.element || !view.iframe) return;
    const { contents } = view;
    let layer = view.element.querySelector(':scope > .wrenly-hl-layer');
    if (!layer) {
      layer = this.win.document.createElement('div');
      layer.className = 'wrenly-hl-layer';
      view.element.insertBefore(layer, view.element.firstChild);
      view.iframe.style.position = 'relative';
      view.iframe.style.zIndex = '1';
    }
    layer.textContent = '';
    const rectsById = new Map();
    const index = view.section ? view.section.index : -1;
    for (const entry of this.highlights.entries()) {
      if (!isDrawable(entry) || this.unanchored.has(entry.id) || spineIndexOfCfi(entry.cfiRange) !== index) continue;
      let range = null;
      try {
        range = contents.range(entry.cfiRange, IGNORE_CLASS);
      } catch {
        range = null;
      }
      if (!range) {
        this.unanchored.add(entry.id);
        continue;
      }
      const rects = Array.from(range.getClientRects()).filter((r) => r.width > 0 && r.height > 0);
      rectsById.set(entry.id, rects);
      const decoration = decorationFor(entry);
      for (const r of rects) {
        const mark = this.win.document.createElement('div');
        mark.style.cssText = rectStyle(decoration, r);
        layer.appendChild(mark);
      }
    }
    contents.wrenlyRects = rectsById;
  }

  // Resolves every stored highlight in its chapter and tells the host which no longer land
  // on their text.
  async checkAnchors(entries) {
    const bySection = new Map();
    const results = [];
    for (const entry of entries) {
      const index = spineIndexOfCfi(entry.cfiRange);
      if (index < 0) {
        results.push({ id: entry.id, ...judgeAnchor({ parsed: false }) });
        continue;
      }
      if (!bySection.has(index)) bySection.set(index, []);
      bySection.get(index).push(entry);
    }
    const book = this.book;
    for (const [index, list] of bySection) {
      const section = book.spine.get(index);
      if (!section) {
        for (const entry of list) results.push({ id: entry.id, ...judgeAnchor({ parsed: true, sectionFound: false }) });
        continue;
      }
      const doc = await renderedDocument(book, section, this.win);
      for (const entry of list) {
        let rangeText = null;
        let parsed = true;
        try {
          const range = new this.ePub.CFI(entry.cfiRange).toRange(doc, IGNORE_CLASS);
          rangeText = range ? range.toString() : null;
        } catch {
          parsed = false;
        }
        // A chapter anchor names a whole chapter: finding the chapter is enough.
        const chapter = entry.origin === 'chapter';
        if (chapter && parsed && rangeText == null) rangeText = '';
        results.push({ id: entry.id, ...judgeAnchor({ parsed, sectionFound: true, rangeText, expectedText: chapter ? '' : entry.text }) });
      }
      await nextTick(this.win);
      if (book !== this.book) return;
    }
    if (results.length > 0) this.bridge.post('anchorCheck', { results });
  }

  // ---- search ----

  // Searches the whole book chapter by chapter. Every "searchResults" holds all hits found so
  // far; the last one has `done` set. Past the cap the search stops and `cut` names the chapter.
  async searchBook(query) {
    const q = normalizeQuery(query);
    const token = ++this.searchToken;
    const book = this.book;
    const totalChapters = book.spine.length;
    const results = [];
    let posted = -1;
    let postedAt = 0;
    const post = (done, searchedChapters, cut = null) => {
      posted = results.length;
      postedAt = Date.now();
      this.bridge.post('searchResults', { query: q, results, done, searchedChapters, totalChapters, cut });
    };
    if (!q) {
      post(true, 0);
      return;
    }
    for (let i = 0; i < totalChapters; i += 1) {
      const section = book.spine.get(i);
      if (section) {
        const doc = await renderedDocument(book, section, this.win);
        if (token !== this.searchToken) return;
        const { nodes, texts } = searchableText(doc);
        const room = LIMITS.searchResults - results.length;
        const matches = findMatches(texts, q, { max: room + 1 });
        for (const m of matches.slice(0, room)) {
          const range = doc.createRange();
          const start = nodes[m.start.segment];
          const end = nodes[m.end.segment];
          range.setStart(start, Math.min(m.start.offset, start.length));
          range.setEnd(end, Math.min(m.end.offset, end.length));
          results.push({ cfi: new this.ePub.CFI(range, section.cfiBase).toString(), excerpt: m.excerpt, href: section.href });
        }
        if (matches.length > room) {
          post(true, i + 1, { href: section.href, chapterTitle: this.chapterTitleOf(i) });
          return;
        }
      }
      if (results.length > posted && Date.now() - postedAt >= SEARCH_POST_INTERVAL_MS && i + 1 < totalChapters) {
        post(false, i + 1);
      }
      await nextTick(this.win);
      if (token !== this.searchToken) return;
    }
    post(true, totalChapters);
  }
}

// Starts the page in a browser: the host calls exist from the first moment and wait at the
// gate until the book is shown.
export function bootReader(win) {
  const bridge = new HostBridge(win);
  forwardErrors(win, bridge);
  const page = new ReaderPage(win, bridge, {
    ePub: win.ePub,
    viewer: win.document.getElementById('viewer'),
    status: win.document.getElementById('status'),
  });
  installHostCalls(win, page.gate, bridge);
  win.addEventListener('resize', () => page.onResize());
  win.document.addEventListener('mousedown', (e) => page.onPointerDown(e), true);
  // Clicks and wheel turns inside a chapter stay in its frame; these come from the margins.
  win.document.addEventListener('click', (e) => page.onPageClick(e));
  win.document.addEventListener('wheel', (e) => page.onWheel(e), { passive: true });
  win.document.addEventListener('keydown', (e) => page.onKey(e), true);
  if (!win.ePub) page.failOpen(new Error('epub.min.js did not load'));
  return page;
}

if (typeof window !== 'undefined' && window.document && !window.wrenlyReader) {
  window.wrenlyReader = bootReader(window);
}
