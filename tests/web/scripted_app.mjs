// The desktop program in a headless scripted run (`velmora --headless --script -`, docs/scripting.md),
// driven one command at a time from a browser test, as tests/app/scripted_app.h drives it from C++.
import assert from 'node:assert/strict';
import { spawn } from 'node:child_process';
import path from 'node:path';
import readline from 'node:readline';
import { fileURLToPath } from 'node:url';

const here = path.dirname(fileURLToPath(import.meta.url));
export const appBinary =
  process.env.VELMORA_APP_BINARY || path.join(here, '..', '..', 'build', 'src', 'velmora');

export class ScriptedApp {
  // `args` follow `--headless --script -`; the app's log goes to its standard error, kept in `errors`.
  constructor(args) {
    this.child = spawn(appBinary, ['--headless', '--script', '-', ...args], {
      stdio: ['pipe', 'pipe', 'pipe'],
      env: { ...process.env, SDL_AUDIODRIVER: 'dummy', SDL_VIDEODRIVER: 'dummy' },
    });
    this.errors = '';
    this.child.stderr.on('data', (chunk) => { this.errors += chunk; });
    this.answers = [];
    this.waiting = [];
    readline.createInterface({ input: this.child.stdout }).on('line', (line) => {
      const next = this.waiting.shift();
      if (next) next(line);
      else this.answers.push(line);
    });
    this.exited = new Promise((resolve) => this.child.once('exit', resolve));
  }

  // The answer to one command, parsed.
  async run(command) {
    this.child.stdin.write(command + '\n');
    const line = this.answers.length ? this.answers.shift()
      : await Promise.race([new Promise((resolve) => this.waiting.push(resolve)),
        this.exited.then(() => assert.fail(`the app ended before answering ${command}:\n${this.errors}`))]);
    return JSON.parse(line);
  }

  // Like run, and the command must succeed.
  async ok(command) {
    const answer = await this.run(command);
    assert.ok(answer.ok, `${command}: ${JSON.stringify(answer)}`);
    return answer;
  }

  // The text of the label or input field at `path`.
  async text(objectPath) {
    const answer = await this.ok('dump ' + objectPath);
    return answer.objects[0].text;
  }

  // Ends the run; its exit code.
  async finish() {
    if (this.child.exitCode === null) this.child.stdin.end('quit\n');
    return await this.exited;
  }
}
