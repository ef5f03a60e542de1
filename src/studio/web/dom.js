// Small helpers for the page's elements and its notice line.

export const $ = (id) => document.getElementById(id);

export function el(tag, props = {}, ...children) {
  const node = document.createElement(tag);
  for (const [key, value] of Object.entries(props)) {
    if (key === 'class') node.className = value;
    else if (key in node) node[key] = value;
    else node.setAttribute(key, value);
  }
  for (const child of children) node.append(child);
  return node;
}

// One line for errors and confirmations; an optional link after the text.
export function notice(text, link = null) {
  const line = $('notice');
  line.replaceChildren(text);
  if (link) line.append(' ', link);
  line.classList.toggle('shown', Boolean(text));
}

export function showError(error) {
  notice(error && error.message ? error.message : String(error));
}

// Local date and time in Italian, as the screenshots list shows it.
export function localDateTime(ms) {
  return new Date(ms).toLocaleString('it-IT', {
    day: '2-digit', month: '2-digit', year: 'numeric', hour: '2-digit', minute: '2-digit', second: '2-digit',
  });
}
