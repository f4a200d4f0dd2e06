// A party of one desktop app and two browsers on one velmora-server: the desktop program (a headless
// scripted run) creates the room, two chromium pages join it through its /play/#room= link, the creator
// starts, and all three play the game to its results: the pages mark every card drawn and claim what
// they can, one page's connection drops and comes back on the way, and each device's results list the
// same claims for the same players. Every device checks the room's draw.
import assert from 'node:assert/strict';
import fs from 'node:fs';
import path from 'node:path';
import { after, before, test } from 'node:test';

import { launch, openGame, pageErrors, pause, shot, startServer, tempDir, waitForLine } from './helpers.mjs';
import { ScriptedApp } from './scripted_app.mjs';

const kRoom = 'Home/playerWaiting/Dialog/';

let server;
const browsers = [];
const dirs = [];  // the app's data folder and the browsers' profiles
let app;

// A card every 0.4 s after 3 s: slow enough for a page to mark each one, quick enough for a test.
before(async () => {
  server = await startServer({ args: ['--draw-interval', '0.4', '--first-card-delay', '3'] });
});

after(async () => {
  if (app) await app.finish();
  for (const b of browsers) await b.close();
  if (server) await server.stop();
  for (const dir of dirs) fs.rmSync(dir, { recursive: true, force: true });
});

// The desktop app, signed in on the server, waiting in a room of its own making; the room's code.
async function createRoom(dir) {
  app = new ScriptedApp(['--data-dir', path.join(dir, 'desktop'), '--seed', '1', '--server', server.origin,
    '--set', 'internetProbeUrl=http://127.0.0.1:9/']);
  await app.ok('advance 1.1');
  await app.ok('press Login/LoginPanel/LoginAsGuest');
  await app.ok('advance 1.1');
  await app.ok('awaitlog 10 Signed in to the room server at ' + server.origin);
  await app.ok('await 10 !Advert');
  await app.ok('press Home/PlayArea/OpenCreateOrJoin');
  await app.ok('press Home/createOrJoin/Dialog/Choose/Play1');
  await app.ok('press Home/createOrJoin/Dialog/Party/CreateParty');
  await app.ok('await 10 ' + kRoom + 'Players/WaitingMsg');
  return (await app.text(kRoom + 'RoomCodeBox/RoomCode')).replace('Room code ', '');
}

// A browser of its own (its own profile: two tabs of one would be one player) on the room's link: a
// guest, who the page takes into the room once signed in.
async function joinInBrowser(name, code) {
  dirs.push(tempDir('velmora-chromium-'));
  const browser = await launch(dirs.at(-1));
  browsers.push(browser);
  const page = await openGame(browser, `${server.origin}/play/#room=${code}`, { width: 1280, height: 720 });
  page.label = name;
  await waitForLine(page, /Scene Login/, 30);
  await page.mouse.click(640, 378);  // Play as guest
  await waitForLine(page, /Scene Home/, 10);
  return page;
}

// The names on the desktop's waiting-room tiles (the other members'), once there are `count`.
async function tiles(count) {
  for (let i = 0; i < 40; ++i) {
    const names = (await app.ok('dump ' + kRoom + 'Players/Content')).objects
      .filter((o) => o.path.endsWith('/NamePanel/PlayerName')).map((o) => o.text);
    if (names.length >= count) return names;
    await app.run('awaitlog 0.5 the waiting room fills');  // runs the app half a second
  }
  assert.fail('the waiting room did not fill');
}

// A page plays as a player would with the keys: Space marks the card just drawn, 1 to 6 claim the
// kinds (refused until a hand is complete), until its results are up.
async function play(page) {
  for (let round = 0; !page.lines.some((l) => /Results: /.test(l)); ++round) {
    if (round > 1200) assert.fail(`${page.label}: no results`);
    await page.keyboard.press('Space');
    if (round % 3 === 0) for (const key of ['1', '2', '3', '4', '5', '6']) await page.keyboard.press(key);
    await pause(100);
  }
}

// "Results: A: CLAIM 01, B: CLAIM 00, …" as its rows, in name order.
function rows(line) {
  return line.replace(/^.*Results: /, '').split(', ').sort();
}

test('a desktop app and two browsers play one party to the same results', async () => {
  dirs.push(tempDir('velmora-party-'));
  const code = await createRoom(dirs.at(-1));
  const pages = [await joinInBrowser('first page', code), await joinInBrowser('second page', code)];
  const names = [await app.text('Home/Header/playerName'), ...await tiles(2)];
  assert.equal(new Set(names).size, 3, `three players: ${names}`);
  await shot(pages[0], 'party-waiting-1280x720');

  await app.ok('await 10 ' + kRoom + 'StartParty');
  await app.ok('press ' + kRoom + 'StartParty');
  await app.ok('await 10 GameScreen');
  for (const page of pages) await waitForLine(page, /Scene Game/, 15);

  // The second page's room connection drops once in the game (the browser's socket closed under it,
  // as a lost network would): it comes back with what it holds (have=N) and misses nothing.
  const dropAndResume = (async () => {
    await pause(5000);
    const at = pages[1].lines.length;
    await pages[1].evaluate(() => WS.sockets.forEach((s) => s && s.close()));
    await waitForLine(pages[1], /Room connection lost, reconnecting/, 10, at);
    await waitForLine(pages[1], /Room connection restored after 1 attempt/, 15, at);
  })();
  // The desktop app plays on meanwhile, claiming nothing.
  const [desktopDone] = await Promise.all([
    app.ok('await 60 GameScreen/WinGame'),
    ...pages.map(play),
    dropAndResume,
  ]);
  assert.ok(desktopDone.ok);
  await pause(6500);  // the results' advert closes itself
  await shot(pages[0], 'party-results-1280x720');
  const desktop = rows((await app.ok('awaitlog 5 Results: ')).line);
  const browserRows = [];
  for (const page of pages) browserRows.push(rows(await waitForLine(page, /Results: /, 5)));
  assert.deepEqual(desktop.map((r) => r.replace(/: CLAIM.*$/, '')), [...names].sort(), 'every player listed');
  for (const r of browserRows) assert.deepEqual(r, desktop);
  const claims = desktop.map((r) => Number(r.replace(/^.*CLAIM /, ''))).reduce((a, b) => a + b, 0);
  assert.ok(claims >= 1, `the pages claimed: ${desktop}`);

  await app.ok('awaitlog 10 Draw check: fair');
  for (const page of pages) {
    await waitForLine(page, /Draw check: fair/, 10);
    assert.deepEqual(pageErrors(page), []);
  }
});
