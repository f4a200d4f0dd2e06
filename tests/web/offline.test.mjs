// The web game installs and runs offline: its manifest and icons make it installable, and its service
// worker keeps the build, so that a page loaded once reloads with the server gone and plays against the
// bots.
import assert from 'node:assert/strict';
import { test } from 'node:test';

import { openGame, pageErrors, pause, runPageTime, serverAndBrowser, shot, startBotGame, waitForLine }
  from './helpers.mjs';

const session = serverAndBrowser();

test('installable: a manifest chromium accepts, with its icons', async () => {
  const page = await openGame(session.browser, session.server.origin + '/play/', { width: 1280, height: 720 });
  await waitForLine(page, /Scene Login/, 30);
  const cdp = await page.createCDPSession();
  const manifest = await cdp.send('Page.getAppManifest');
  assert.deepEqual(manifest.errors, []);
  const parsed = JSON.parse(manifest.data);
  assert.equal(parsed.name, 'Velmora');
  const { installabilityErrors } = await cdp.send('Page.getInstallabilityErrors');
  assert.deepEqual(installabilityErrors, []);
  for (const icon of parsed.icons) {
    const answer = await page.evaluate(async (src) => {
      const r = await fetch(src);
      return { status: r.status, type: r.headers.get('content-type') };
    }, icon.src);
    assert.deepEqual(answer, { status: 200, type: 'image/png' }, icon.src);
  }
  await cdp.detach();
  await page.close();
});

test('offline once loaded: the server gone, a reload plays against the bots', async () => {
  const page = await openGame(session.browser, session.server.origin + '/play/', { width: 1280, height: 720 });
  await waitForLine(page, /Scene Login/, 30);
  // The worker has cached the build once it is active.
  await page.evaluate(() => navigator.serviceWorker.ready.then(() => true));
  await page.mouse.click(640, 378);  // Play as guest
  await waitForLine(page, /Scene Home/, 10);

  await session.server.stop();
  page.lines.length = 0;
  await page.reload();
  await waitForLine(page, /Scene Home/, 30);
  assert.ok(await page.evaluate(() => navigator.serviceWorker.controller !== null), 'served by the worker');
  await pause(1000);
  await shot(page, 'offline-home-1280x720');
  await startBotGame(page);
  await runPageTime(page, 30);
  await shot(page, 'offline-game-1280x720');
  assert.deepEqual(pageErrors(page), []);
});
