import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  HOST_CALLS, LIMITS, cutText, encodeMessage, HostBridge, CallGate, installHostCalls,
} from '../src/kernel.01-core.js';

function fakeWindow() {
  const timers = [];
  return {
    timers,
    setTimeout(fn) { timers.push(fn); return timers.length; },
    runTimers() { while (timers.length) timers.shift()(); },
  };
}

describe('message encoding', () => {
  test('never splits a surrogate pair when cutting', () => {
    assert.equal(cutText('ab😀c', 3), 'ab');
    assert.equal(cutText('ab😀c', 4), 'ab😀');
    assert.equal(cutText(null, 5), '');
  });

  test('bounds what a book can make the page post', () => {
    const big = 'x'.repeat(LIMITS.dataUrl);
    const cases = [
      ['unknown type', 'runCommand', {}, null],
      ['image that is not a data URL', 'imageTap', { dataUrl: 'http://evil/x.png' }, null],
      ['image data URL over the cap', 'imageTap', { dataUrl: `data:image/png;base64,${big}` }, null],
      ['empty locations', 'locationsSaved', { locations: '' }, null],
      ['locations over the cap', 'locationsSaved', { locations: 'x'.repeat(LIMITS.locations + 1) }, null],
      ['page table with too many sections', 'pageTable', { sections: new Array(LIMITS.pageTableSections + 1).fill(1) }, null],
      ['external link over the cap', 'externalLink', { url: `https://a/${'x'.repeat(LIMITS.url)}` }, null],
    ];
    for (const [name, type, payload, expected] of cases) {
      assert.equal(encodeMessage(type, payload), expected, name);
    }
  });

  test('cuts long texts instead of dropping the message', () => {
    const log = JSON.parse(encodeMessage('log', { tag: 't'.repeat(500), message: 'm'.repeat(LIMITS.logText * 2) }));
    assert.equal(log.type, 'log');
    assert.equal(log.tag.length, LIMITS.logTag);
    assert.equal(log.message.length, LIMITS.logText);
    const err = JSON.parse(encodeMessage('jsError', { message: 'e'.repeat(LIMITS.errorText + 10), line: 'abc' }));
    assert.equal(err.message.length, LIMITS.errorText);
    assert.equal(err.line, null);
    const preview = JSON.parse(encodeMessage('linkPreview', { target: 'a.xhtml#n', html: 'h'.repeat(LIMITS.previewHtml + 1) }));
    assert.equal(preview.html.length, LIMITS.previewHtml);
    assert.equal(preview.truncated, true);
  });

  test('keeps the type first and the payload members as given', () => {
    const text = encodeMessage('location', { cfi: 'epubcfi(/6/2!/4/2/1:0)', chapterCurrentPage: 3 });
    assert.equal(text, '{"type":"location","cfi":"epubcfi(/6/2!/4/2/1:0)","chapterCurrentPage":3}');
  });

  test('bounds toc trees and search results', () => {
    const deep = [{ label: ' A ', href: 'a.xhtml', subitems: [{ label: 'B', href: 'b.xhtml' }] }];
    const toc = JSON.parse(encodeMessage('toc', { toc: deep })).toc;
    assert.deepEqual(toc, [{ id: '', href: 'a.xhtml', label: 'A', subitems: [{ id: '', href: 'b.xhtml', label: 'B', subitems: [] }] }]);
    const many = new Array(LIMITS.tocItems + 50).fill({ label: 'x', href: 'x' });
    assert.equal(JSON.parse(encodeMessage('toc', { toc: many })).toc.length, LIMITS.tocItems);
    const results = new Array(LIMITS.searchResults + 5).fill({ cfi: 'c', excerpt: 'e' });
    assert.equal(JSON.parse(encodeMessage('searchResults', { results })).results.length, LIMITS.searchResults);
  });

  test('search results say how far the search got and where a full list was cut', () => {
    const partial = JSON.parse(encodeMessage('searchResults', { query: 'q', results: [], done: false, searchedChapters: 3, totalChapters: 9 }));
    assert.deepEqual([partial.done, partial.searchedChapters, partial.totalChapters, partial.cut], [false, 3, 9, null]);
    const cut = JSON.parse(encodeMessage('searchResults', { results: [], cut: { href: 'c7.xhtml', chapterTitle: '第七章' } }));
    assert.equal(cut.done, true);
    assert.deepEqual(cut.cut, { href: 'c7.xhtml', chapterTitle: '第七章' });
  });

  test('only a failure to open the book is a fatal error', () => {
    assert.equal(JSON.parse(encodeMessage('jsError', { message: 'open book failed', fatal: true })).fatal, true);
    assert.equal(JSON.parse(encodeMessage('jsError', { message: 'x', fatal: 'yes' })).fatal, false);
  });
});

describe('host bridge', () => {
  test('holds messages until the injected handler exists, then sends them in order', () => {
    const win = fakeWindow();
    const bridge = new HostBridge(win);
    bridge.post('log', { message: 'one' });
    bridge.post('tap', { action: 'next' });
    assert.equal(bridge.outbox.length, 2);
    const sent = [];
    win.tessel = { postMessage: (t) => sent.push(JSON.parse(t).type) };
    win.runTimers();
    assert.deepEqual(sent, ['log', 'tap']);
    bridge.post('selectionCancel', {});
    assert.deepEqual(sent, ['log', 'tap', 'selectionCancel']);
  });

  test('talks to a QWebChannel object named tessel when nothing is injected', () => {
    const win = fakeWindow();
    const sent = [];
    let ready;
    win.qt = { webChannelTransport: {} };
    win.QWebChannel = function QWebChannel(transport, cb) { ready = () => cb({ objects: { tessel: { postMessage: (t) => sent.push(t) } } }); };
    const bridge = new HostBridge(win);
    bridge.post('log', { message: 'early' });
    assert.equal(sent.length, 0);
    ready();
    assert.equal(sent.length, 1);
    assert.equal(JSON.parse(sent[0]).message, 'early');
  });

  test('keeps only the newest messages while no host listens', () => {
    const bridge = new HostBridge(fakeWindow(), { maxQueued: 3 });
    for (let i = 0; i < 5; i += 1) bridge.post('log', { message: String(i) });
    assert.deepEqual(bridge.outbox.map((t) => JSON.parse(t).message), ['2', '3', '4']);
    assert.equal(bridge.dropped, 2);
  });

  test('refuses messages it cannot encode', () => {
    const bridge = new HostBridge(fakeWindow());
    assert.equal(bridge.post('imageTap', { dataUrl: 'javascript:alert(1)' }), false);
    assert.equal(bridge.outbox.length, 0);
  });
});

describe('call gate', () => {
  test('queues calls until the book is shown and replays them in order; the transfer passes at once', () => {
    const seen = [];
    const gate = new CallGate({ invoke: (name, args) => seen.push([name, ...args]) });
    gate.call('applyReaderOptions', [{ fontSize: 20 }]);
    gate.call('beginBookBytes', [10]);
    gate.call('loadHighlights', [[]]);
    assert.deepEqual(seen, [['beginBookBytes', 10]]);
    gate.open();
    assert.deepEqual(seen.map((s) => s[0]), ['beginBookBytes', 'applyReaderOptions', 'loadHighlights']);
    gate.call('nextPage', []);
    assert.equal(seen.at(-1)[0], 'nextPage');
  });

  test('a closed gate queues again, and a full queue reports what it drops', () => {
    const seen = [];
    const dropped = [];
    const gate = new CallGate({ invoke: (name) => seen.push(name), maxQueued: 1, onOverflow: (n) => dropped.push(n) });
    gate.open();
    gate.close();
    gate.call('prevPage', []);
    gate.call('nextPage', []);
    assert.deepEqual(seen, []);
    assert.deepEqual(dropped, ['nextPage']);
    gate.open();
    assert.deepEqual(seen, ['prevPage']);
  });
});

describe('host calls', () => {
  test('defines every call and turns a throwing handler into a jsError message', async () => {
    const win = fakeWindow();
    const sent = [];
    win.tessel = { postMessage: (t) => sent.push(JSON.parse(t)) };
    const bridge = new HostBridge(win);
    const gate = new CallGate({
      invoke: (name) => {
        if (name === 'nextPage') throw new Error('boom');
        if (name === 'searchBook') return Promise.reject(new Error('later'));
        return undefined;
      },
    });
    gate.open();
    installHostCalls(win, gate, bridge);
    assert.equal(HOST_CALLS.length, 18);
    for (const name of HOST_CALLS) assert.equal(typeof win[name], 'function', name);
    win.nextPage();
    win.searchBook('x');
    await new Promise((r) => setImmediate(r));
    assert.deepEqual(sent.map((m) => [m.type, m.message]), [['jsError', 'nextPage: boom'], ['jsError', 'searchBook: later']]);
  });
});
