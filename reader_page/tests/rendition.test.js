import { test, describe } from 'node:test';
import assert from 'node:assert/strict';
import {
  BookAssembler, decodeBase64, MAX_BOOK_BYTES, readEntry, guardArchive, extensionOf,
} from '../src/kernel.04-rendition.js';

const b64 = (bytes) => Buffer.from(bytes).toString('base64');

// A zip entry as JSZip gives it: a declared size and a stream of inflated chunks.
function entry(name, chunks, { declared = 0, fail = null } = {}) {
  return {
    name,
    _data: { uncompressedSize: declared },
    internalStream() {
      const listeners = {};
      let paused = false;
      const stream = {
        on(event, fn) { listeners[event] = fn; return stream; },
        pause() { paused = true; return stream; },
        resume() {
          setTimeout(() => {
            for (const chunk of chunks) {
              if (paused) return;
              listeners.data(chunk);
            }
            if (fail) listeners.error(fail);
            else if (!paused) listeners.end();
          }, 0);
          return stream;
        },
      };
      return stream;
    },
  };
}

const utf8 = (text) => new TextEncoder().encode(text);

describe('reading the book\'s files', () => {
  test('an entry is inflated whole within the cap', async () => {
    const bytes = await readEntry(entry('a.xhtml', [utf8('ab'), utf8('cd')]), 4);
    assert.equal(new TextDecoder().decode(bytes), 'abcd');
  });

  test('an entry beyond the cap is refused, whatever size the zip declares', async () => {
    await assert.rejects(readEntry(entry('big.xhtml', [], { declared: 5 }), 4), /too large: 5 bytes/);
    await assert.rejects(readEntry(entry('bomb.xhtml', [utf8('abc'), utf8('def')], { declared: 1 }), 4), /too large: over 4/);
  });

  test('every read of the guarded archive reaches its caller, failures too', async () => {
    const files = {
      'OEBPS/c.xhtml': entry('c.xhtml', [utf8('<html/>')]),
      'OEBPS/laughs.xhtml': entry('laughs.xhtml', [utf8('<!DOCTYPE x [<!ENTITY a "x"><!ENTITY b "&a;&a;">]><x>&b;</x>')]),
      'OEBPS/cover.jpg': entry('cover.jpg', [utf8('\xff')], { fail: new Error('invalid distance too far back') }),
    };
    const archive = {
      zip: { file: (name) => files[name] || null },
      urlCache: {},
      handleResponse: (response, type) => ({ response, type }),
    };
    guardArchive(archive, 1024);
    assert.deepEqual(await archive.request('/OEBPS/c.xhtml'), { response: '<html/>', type: 'xhtml' });
    await assert.rejects(archive.request('/OEBPS/laughs.xhtml'), /refused: entity refers to another entity/);
    await assert.rejects(archive.createUrl('/OEBPS/cover.jpg'), /too far back/);
    await assert.rejects(archive.request('/OEBPS/missing.css'), /not in the book/);
    assert.equal((await archive.getBlob('/OEBPS/c.xhtml')).type, 'application/xhtml+xml');
  });

  test('extensions are read as epub.js reads them', () => {
    assert.equal(extensionOf('/OEBPS/Text/ch1.xhtml#note'), 'xhtml');
    assert.equal(extensionOf('/OEBPS/toc.ncx'), 'ncx');
    assert.equal(extensionOf('/META-INF/container'), '');
  });
});

describe('book transfer', () => {
  test('assembles the chunks in order', () => {
    const a = new BookAssembler();
    a.begin(5);
    a.append(b64([1, 2, 3]));
    a.append(b64([4, 5]));
    assert.deepEqual([...new Uint8Array(a.finish())], [1, 2, 3, 4, 5]);
  });

  test('an empty book is begun and finished without chunks', () => {
    const a = new BookAssembler();
    a.begin(0);
    assert.equal(a.finish().byteLength, 0);
  });

  test('refuses transfers that do not add up', () => {
    const cases = [
      ['more bytes than announced', (a) => { a.begin(2); a.append(b64([1, 2, 3])); }, /exceed/],
      ['fewer bytes than announced', (a) => { a.begin(4); a.append(b64([1])); a.finish(); }, /incomplete/],
      ['chunks before the start', (a) => a.append(b64([1])), /before beginBookBytes/],
      ['a finish before the start', (a) => a.finish(), /before beginBookBytes/],
      ['a length that is no size', (a) => a.begin(-1), /invalid book length/],
      ['a book over the size limit', (a) => a.begin(MAX_BOOK_BYTES + 1), /too large/],
      ['a chunk that is not base64', (a) => { a.begin(3); a.append('%%%'); }, /./],
    ];
    for (const [name, run, error] of cases) assert.throws(() => run(new BookAssembler()), error, name);
  });

  test('a second book replaces the first', () => {
    const a = new BookAssembler();
    a.begin(1);
    a.append(b64([9]));
    a.finish();
    a.begin(2);
    a.append(b64([7, 8]));
    assert.deepEqual([...new Uint8Array(a.finish())], [7, 8]);
  });

  test('decodes standard base64 with padding', () => {
    assert.deepEqual([...decodeBase64('AAEC/w==')], [0, 1, 2, 255]);
  });
});
