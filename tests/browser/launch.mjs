// Starts Debian's Chromium through playwright-core for the tests of our served pages.
import { chromium } from 'playwright-core';
import process from 'node:process';

export async function launchBrowser() {
  const args = [];
  // Chromium refuses its sandbox when it runs as root (CI containers).
  if (process.getuid && process.getuid() === 0) args.push('--no-sandbox');
  return chromium.launch({
    executablePath: process.env.SCRIBOLTA_CHROMIUM || '/usr/bin/chromium',
    headless: true,
    args,
  });
}
