// Our GB18030 decoder against Chromium's TextDecoder('gb18030') as an independent reference:
// every single byte, every lead byte with every second byte, the four-byte sequences of the
// Basic Multilingual Plane, the corners of the others, and broken sequences. The sequences
// and our decoding of them come from the gb18030_dump tool of the same build.
import { test, after } from 'node:test';
import assert from 'node:assert/strict';
import { execFileSync } from 'node:child_process';
import path from 'node:path';
import { newPage, closeBrowser } from './page_env.mjs';

const bundle = process.env.KIVO_BUNDLE;
const dumpTool = path.resolve(bundle ?? '', '..', '..', 'tools', 'gb18030_dump');

after(closeBrowser);

test('our gb18030 decoding matches Chromium over every two-byte sequence', async () => {
  assert.ok(bundle, 'KIVO_BUNDLE is not set');
  const lines = execFileSync(dumpTool, { encoding: 'utf8', maxBuffer: 64 << 20 })
    .split('\n')
    .filter((line) => line !== '');
  const cases = lines.map((line) => line.split('\t'));
  const twoByte = new Set(cases.map(([hex]) => hex).filter((hex) => hex.length === 4));
  assert.equal(twoByte.size, 126 * 256, 'the tool prints every lead byte with every second byte');

  const page = await newPage();
  const outcome = await page.evaluate((cases) => {
    const decoder = new TextDecoder('gb18030');
    const mismatches = [];
    for (const [hex, ours] of cases) {
      const bytes = new Uint8Array(hex.length / 2);
      for (let i = 0; i < bytes.length; i++) bytes[i] = parseInt(hex.slice(2 * i, 2 * i + 2), 16);
      const theirs = Array.from(decoder.decode(bytes), (c) =>
        c.codePointAt(0).toString(16).toUpperCase(),
      ).join(' ');
      if (theirs !== (ours ?? '')) mismatches.push(`${hex}: ours ${ours}, Chromium ${theirs}`);
    }
    return { encoding: decoder.encoding, checked: cases.length, mismatches };
  }, cases);
  assert.equal(outcome.encoding, 'gb18030');
  assert.equal(outcome.checked, cases.length);
  assert.deepEqual(outcome.mismatches.slice(0, 40), [], `${outcome.mismatches.length} differ`);
  await page.done();
});
