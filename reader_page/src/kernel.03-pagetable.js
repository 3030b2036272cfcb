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

// Approximate characters of each spine item: every location stands for LOCATION_BREAK characters.
export function sectionCharsFromLocations(locations, spineLength) {
  const chars = new Array(spineLength).fill(0);
  for (const cfi of locations) {
    const i = spineIndexOfCfi(cfi);
    if (i >= 0 && i < spineLength) chars[i] += LOCATION_BREAK;
  }
  return chars;
}

export function layoutSignature(options, box) {
  return [Math.round(box.width), Math.round(box.height), options.fontSize, options.lineHeight,
    options.fontFamily, options.turnMode].join('|');
}

// Estimates the pages of every spine item. Items that were laid out for real (`measured`:
// index → pages) keep their count; the others get their characters divided by the characters
// per page seen in the measured ones, or by a guess from the page box when none is usable.
export function estimatePages({ sectionChars, measured, box, options }) {
  let chars = 0;
  let pages = 0;
  for (const [key, count] of Object.entries(measured)) {
    const c = sectionChars[Number(key)] || 0;
    if (c >= LOCATION_BREAK * 2 && count > 0) {
      chars += c;
      pages += count;
    }
  }
  const guess = (box.width * box.height) / (options.fontSize * options.fontSize * options.lineHeight) * 0.7;
  const perPage = pages > 0 ? chars / pages : Math.max(50, guess);
  return sectionChars.map((c, i) => {
    const m = measured[i];
    if (Number.isInteger(m) && m > 0) return m;
    return Math.max(1, Math.ceil(c / perPage));
  });
}

export function buildPageTable({ fingerprint, layout, sectionChars, measured, box, options }) {
  const sections = estimatePages({ sectionChars, measured, box, options });
  const total = sections.reduce((a, b) => a + b, 0);
  return { type: 'pageTable', v: CACHE_VERSION, fingerprint, layout, measured: { ...measured }, sections, total };
}

// A cached page table that fits this book and this layout, or null.
export function decodePageTable(text, { fingerprint, layout, spineLength }) {
  if (typeof text !== 'string' || text.length === 0 || text.length > LIMITS.pageTable) return null;
  let data;
  try {
    data = JSON.parse(text);
  } catch {
    return null;
  }
  if (!data || data.v !== CACHE_VERSION || data.fingerprint !== fingerprint || data.layout !== layout) return null;
  const { sections, measured } = data;
  if (!Array.isArray(sections) || sections.length !== spineLength) return null;
  if (!sections.every((n) => Number.isInteger(n) && n >= 1 && n <= 100000)) return null;
  const cleanMeasured = {};
  if (measured && typeof measured === 'object') {
    for (const [key, count] of Object.entries(measured)) {
      const i = Number(key);
      if (Number.isInteger(i) && i >= 0 && i < spineLength && Number.isInteger(count) && count > 0) cleanMeasured[i] = count;
    }
  }
  const total = sections.reduce((a, b) => a + b, 0);
  return { type: 'pageTable', v: CACHE_VERSION, fingerprint, layout, measured: cleanMeasured, sections, total };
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
