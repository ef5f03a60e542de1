// Small helpers over the document: finding elements, building list rows,
// and the two places where the page tells the user something went wrong.

export const byId = (id) => document.getElementById(id);

export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'class') node.className = value;
    else if (key === 'text') node.textContent = value;
    else if (key === 'style') Object.assign(node.style, value);
    else if (key.startsWith('on')) node.addEventListener(key.slice(2), value);
    else if (key.startsWith('data-')) node.setAttribute(key, value);
    else node[key] = value;
  }
  for (const child of children) {
    if (child != null) node.append(child);
  }
  return node;
}

export function setText(id, text) {
  const node = byId(id);
  if (node.textContent !== text) node.textContent = text;
}

export function show(node, visible) {
  if (node.hidden === visible) node.hidden = !visible;
}

export function toast(text) {
  const box = byId('toasts');
  const item = el('div', { class: 'toast', text });
  box.append(item);
  setTimeout(() => item.remove(), 4000);
}

// The notice line under the header; `source` lets the status poll clear only
// the notice it set itself.
let noticeSource = '';

export function notice(text, source = 'action') {
  const line = byId('notice');
  line.textContent = text;
  line.hidden = !text;
  noticeSource = text ? source : '';
}

export function clearNotice(source) {
  if (noticeSource === source) notice('');
}

export function fail(text) {
  notice(text);
  toast(text);
}

export function dialogOpen() {
  return document.querySelector('dialog[open]') !== null;
}

export function typingInField() {
  const active = document.activeElement;
  if (!active || active === document.body) return false;
  return active.isContentEditable || ['INPUT', 'TEXTAREA', 'SELECT'].includes(active.tagName);
}

// Runs an action behind a button: the button stays disabled until the action
// ends, and a failure shows its text.
export async function runButton(button, action) {
  if (button.disabled) return;
  button.disabled = true;
  button.dataset.busy = '1';
  try {
    await action();
  } catch (error) {
    fail(error.message);
  } finally {
    delete button.dataset.busy;
    button.disabled = false;
  }
}

// A list item's initials in the member's colour.
export function avatar(member) {
  const letters = (member.name || '?')
    .split(/\s+/)
    .filter(Boolean)
    .slice(0, 2)
    .map((word) => [...word][0].toUpperCase())
    .join('');
  return el('span', { class: 'avatar', text: letters || '?', style: { background: member.color || '#438fff' }, title: member.name || '' });
}
