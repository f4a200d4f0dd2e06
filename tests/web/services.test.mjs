// The browser's stand-ins for a phone's services, at a phone's size by touch: share through the Web Share
// API where the browser has it, else onto the clipboard with the home screen's notice; the gallery
// through the page's file chooser, its picture the profile's, kept across a reload.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { afterEach, test } from 'node:test';

import {
  objectRect, openGame, pageErrors, pause, phone, phoneSound, pixelAt, serverAndBrowser, shot, solidPng, tapObject,
  tempDir, waitForLine, waitForObject,
} from './helpers.mjs';

const session = serverAndBrowser(phoneSound);
const sideways = phone(844, 390, 3);

// A page left open holds the profile: the next test's tab would be refused.
afterEach(async () => {
  for (const page of await session.browser.pages()) await page.close();
});

// Home, signed in as a guest on the first start.
async function home(page) {
  if (/Scene Login/.test(await waitForLine(page, /Scene (Home|Login)/, 30))) {
    await pause(500);
    await tapObject(page, 'Login/LoginPanel/LoginAsGuest');
    await waitForLine(page, /Scene Home/, 10);
  }
  await pause(1000);
}

// The pictures the page keeps in its data folder.
function kept(page) {
  return page.evaluate(() =>
    FS.analyzePath('/data/gallery').exists ? FS.readdir('/data/gallery').filter((n) => n[0] !== '.') : []);
}

// Chooses `file` in the profile's gallery chooser, by touch, and waits until the page keeps it in place
// of `before`.
async function choose(page, file, before = null) {
  await tapObject(page, 'Home/Header/OpenPlayerProfile');
  await waitForObject(page, 'Home/playerProfile/Dialog/PickImage', 5);
  await pause(600);
  const [chooser] = await Promise.all([
    page.waitForFileChooser({ timeout: 10000 }),
    tapObject(page, 'Home/playerProfile/Dialog/PickImage'),
  ]);
  assert.equal(chooser.isMultiple(), false);
  await chooser.accept([file]);
  const deadline = Date.now() + 10000;
  for (;;) {
    const files = await kept(page);
    if (files.length === 1 && files[0] !== before) break;
    assert.ok(Date.now() < deadline, `the chosen picture was not kept alone: ${files}`);
    await pause(100);
  }
  await pause(500);
}

const shareText = /^I want to play Velmora with you! Please install from : .* Play with your friends and family\.$/;

test('without a share sheet, share copies the text and says so', async () => {
  await session.browser.defaultBrowserContext().overridePermissions(session.server.origin,
    ['clipboard-read', 'clipboard-write', 'clipboard-sanitized-write']);
  const page = await openGame(session.browser, session.server.origin + '/play/', sideways);
  await home(page);
  assert.equal(await page.evaluate(() => typeof navigator.share), 'undefined');
  await tapObject(page, 'Home/Header/Share');
  await waitForObject(page, 'Home/CopiedNotice', 5);
  await shot(page, 'copied-844x390');
  assert.match(await page.evaluate(() => navigator.clipboard.readText()), shareText);
  assert.deepEqual(pageErrors(page), []);
});

test('with a share sheet, share hands it the text and shows no notice', async () => {
  // Chromium on Linux has no share sheet: this one keeps what it was given.
  const shared = await openGame(session.browser, session.server.origin + '/play/', sideways, (page) => page.evaluateOnNewDocument(() => {
    navigator.share = function (data) {
      window.sharedWith = data;
      return Promise.resolve();
    };
  }));
  await home(shared);
  await tapObject(shared, 'Home/Header/Share');
  await pause(1000);
  const data = await shared.evaluate(() => window.sharedWith);
  assert.equal(data.title, 'Share');
  assert.match(data.text, shareText);
  assert.equal(await objectRect(shared, 'Home/CopiedNotice'), null);
  assert.deepEqual(pageErrors(shared), []);
});

test('a picture from the gallery is the profile picture, and stays so after a reload', async () => {
  const picture = path.join(tempDir('velmora-gallery-'), 'picture.png');
  fs.writeFileSync(picture, solidPng(64, 64, [220, 30, 40]));
  try {
    const page = await openGame(session.browser, session.server.origin + '/play/', sideways);
    await home(page);
    await choose(page, picture);
    const files = await kept(page);
    assert.equal(files.length, 1);
    await shot(page, 'gallery-844x390');
    await page.close();

    const again = await openGame(session.browser, session.server.origin + '/play/', sideways);
    await home(again);
    assert.deepEqual(await kept(again), files);
    const r = await waitForObject(again, 'Home/Header/OpenPlayerProfile/PlayerImage', 5);
    assert.deepEqual(await pixelAt(again, r.x + r.width / 2, r.y + r.height / 2), [220, 30, 40]);
    assert.deepEqual(again.lines.filter((l) => /Couldn't load texture/.test(l)), []);

    // Another picture takes its place, in the folder too.
    fs.writeFileSync(picture, solidPng(64, 64, [30, 60, 220]));
    await choose(again, picture, files[0]);
    const now = await kept(again);
    assert.equal(now.length, 1);
    assert.notEqual(now[0], files[0]);
    assert.deepEqual(pageErrors(again), []);
  } finally {
    fs.rmSync(path.dirname(picture), { recursive: true, force: true });
  }
});
