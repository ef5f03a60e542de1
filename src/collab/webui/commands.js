// The one queue through which the page's commands reach the shared view, sent
// one at a time in order. Progress copies of a growing stroke may be merged
// or dropped: the finished stroke always follows them.

import { post } from './api.js';
import { toast } from './dom.js';
import { page } from './page.js';

const progressLimit = 10;

function isProgress(command) {
  return command.kind === 'stroke' && command.mark && command.mark.done !== true;
}

export function queueCommand(command) {
  const epoch = page.state.epoch || 0;
  if (epoch === 0) return;
  if (command.epoch == null) command.epoch = epoch;
  if (command.kind === 'cursor') {
    if (page.sending) return;
    page.queue.push(command);
  } else if (isProgress(command)) {
    const same = page.queue.findIndex((queued) => isProgress(queued) && queued.mark.id === command.mark.id);
    if (same >= 0) page.queue[same] = command;
    else if (page.queue.length < progressLimit) page.queue.push(command);
    else return;
  } else {
    page.queue.push(command);
  }
  sendNext();
}

export function dropQueue() {
  page.queue = [];
}

async function sendNext() {
  if (page.sending || page.queue.length === 0) return;
  const command = page.queue.shift();
  page.sending = true;
  try {
    await post('/api/command', command);
  } catch (error) {
    if (command.kind !== 'cursor') toast(error.message);
  } finally {
    page.sending = false;
    sendNext();
  }
}

// A copy that later changes of the mark being drawn cannot reach.
export function markCopy(mark, done) {
  return { ...mark, points: mark.points.map((p) => ({ x: p.x, y: p.y })), done };
}
