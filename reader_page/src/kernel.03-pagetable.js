// Book-wide positions: the locations list behind the percentage, the global page table, and
// the two caches the host keeps for them. Both caches come back from disk and may be stale or
// damaged, so everything read from them is checked before use.

import { LIMITS } from './kernel.01-core.js';

export const CACHE_VERSION = 2;
export const LOCATION_BREAK = 1024;
const MAX_LOCATIONS = 200000;
const CFI_PATTERN = /^epubcfi\(\/\d+\/\d+/;

// Identifies one book file well enough to refuse a cache written for another file that
// happened to get the same id.
export function bookFingerprint(byteLength, spineLength) {
  return `${byteLength}:${spineLength}`;
}

export function encodeLocationsCache(fingerprint, locations) {
  const text = JSON.stringify({ v: CACHE_VERSION, fingerprint, break: LOCATION_BREAK, locations });
  return text.length <= LIMITS.locations ? text : null;
}

// The cached locations list, or null when the text is missing, too large, of another book or
// another version, or holds anything but CFI strings.
export function decodeLocationsCache(text, fingerprint) {
  if (typeof text !== 'string' || text.length === 0 || text.length > LIMITS.locations) return null;
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!data || data.v !== CACHE_VERSION || data.fingerprint !== fingerprint || data.break !== LOCATION_BREAK) return null;
  const list = data.locations;
  if (!Array.isArray(list) || list.length > MAX_LOCATIONS) return null;
  for (const cfi of list) {
    if (typeof cfi !== 'string' || cfi.length > LIMITS.cfi || !CFI_PATTERN.test(cfi)) return null;
  }
  return list;
}

// Spine index named by a CFI ("epubcfi(/6/4!...)" is the second spine item), or -1.
export function spineIndexOfCfi(cfi) {
  const m = /^epubcfi\(\/\d+\/(\d+)/.exec(String(cfi));
  if (!m) return -1;
  const step = Number(m[1]);
  return step >= 2 && step % 2 === 0 ? step / 2 - 1 : -1;
}

// ---- the page table ----
//
// Every chapter is laid out for real, in a hidden copy of the reader, before the book's page
// numbers are shown; the counts are kept per layout in the page-table cache. Book page numbers
// therefore never move for a given page size, type and book: they are either exact or not
// shown yet.

export const PAGE_TABLE_VERSION = 3;
// Tables kept in the cache besides the current one, so switching back to a recent type or
// window size needs no new measuring.
export const MAX_LAYOUTS = 6;
const MAX_CHAPTER_PAGES = 100000;

// Changes whenever anything that moves text between pages changes: the chapter style sheet
// (type, size, spacing, the page's own rules), the page box and the turn mode.
export function layoutSignature(css, box, turnMode) {
  let hash = 0x811c9dc5;
  for (let i = 0; i < css.length; i += 1) {
    hash ^= css.charCodeAt(i);
    hash = Math.imul(hash, 0x01000193) >>> 0;
  }
  return `${hash.toString(16)}|${Math.round(box.width)}x${Math.round(box.height)}|${turnMode}`;
}

export function makeTable(layout, sections) {
  return { layout, sections, total: sections.reduce((a, b) => a + b, 0) };
}

function validSections(sections, spineLength) {
  return Array.isArray(sections) && sections.length === spineLength
    && sections.every((n) => Number.isInteger(n) && n >= 1 && n <= MAX_CHAPTER_PAGES);
}

// The "pageTable" message: the table of `current` and the other recent layouts (a Map of
// layout → sections, most recent first), cut down to the size the host keeps.
export function pageTableMessage(fingerprint, current, layouts) {
  const others = [...layouts].filter(([layout]) => layout !== current.layout).slice(0, MAX_LAYOUTS - 1);
  const message = (kept) => ({
    type: 'pageTable', v: PAGE_TABLE_VERSION, fingerprint, layout: current.layout,
    sections: current.sections, total: current.total, layouts: kept,
  });
  let kept = others;
  while (kept.length > 0 && JSON.stringify(message(kept)).length > LIMITS.pageTable) kept = kept.slice(0, -1);
  return message(kept);
}

// The tables of a cached "pageTable" message that fit this book, as a Map of layout →
// sections with the cached current layout first; empty when nothing can be trusted.
export function decodePageTables(text, { fingerprint, spineLength }) {
  const tables = new Map();
  if (typeof text !== 'string' || text.length === 0 || text.length > LIMITS.pageTable) return tables;
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return tables;
  }
  if (!data || data.v !== PAGE_TABLE_VERSION || data.fingerprint !== fingerprint) return tables;
  const candidates = [[data.layout, data.sections], ...(Array.isArray(data.layouts) ? data.layouts : [])];
  for (const entry of candidates.slice(0, MAX_LAYOUTS)) {
    if (!Array.isArray(entry) || typeof entry[0] !== 'string' || tables.has(entry[0])) continue;
    if (validSections(entry[1], spineLength)) tables.set(entry[0], entry[1]);
  }
  return tables;
}

// Measures every chapter in turn with `measure(index)` (its page count, or a rejection) and
// hands the finished list to `done`. A newer run or `cancel` stops an older one.
export class PageTableMeasurer {
  constructor({ measure, pause = () => Promise.resolve() }) {
    this.measure = measure;
    this.pause = pause;
    this.run = 0;
  }

  async start(spineLength, done) {
    const run = ++this.run;
    const sections = [];
    for (let i = 0; i < spineLength; i += 1) {
      let pages = 1;
      try {
        pages = await this.measure(i);
      } catch {
        pages = 1;
      }
      if (run !== this.run) return false;
      sections.push(Number.isInteger(pages) && pages >= 1 ? Math.min(pages, MAX_CHAPTER_PAGES) : 1);
      await this.pause();
      if (run !== this.run) return false;
    }
    done(sections);
    return true;
  }

  cancel() {
    this.run += 1;
  }
}

// The global page of page `chapterPage` (1-based) of spine item `index`.
export function globalPosition(table, index, chapterPage) {
  if (!table || index < 0 || index >= table.sections.length) return { globalPage: 0, globalTotal: 0 };
  let before = 0;
  for (let i = 0; i < index; i += 1) before += table.sections[i];
  const within = Math.min(Math.max(1, chapterPage), table.sections[index]);
  return { globalPage: before + within, globalTotal: table.total };
}

// Page counters of one position, as the "location" and "pageChange" messages carry them.
export function pageCounters(table, index, displayed) {
  const chapterCurrentPage = displayed && displayed.page > 0 ? Math.trunc(displayed.page) : 0;
  const chapterTotalPages = displayed && displayed.total > 0 ? Math.trunc(displayed.total) : 0;
  const { globalPage, globalTotal } = globalPosition(table, index, chapterCurrentPage);
  return { chapterCurrentPage, chapterTotalPages, globalPage, globalTotal };
}
