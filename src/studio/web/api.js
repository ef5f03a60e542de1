// Every request of the page goes through here: no cache, a time limit, the
// token header on changes, and the server's "error" text on failure.

const failedText = 'Operazione non riuscita';
let csrf = '';

export function setToken(token) {
  csrf = token;
}

export async function request(path, { method = 'GET', json, body, type, timeout = 20000 } = {}) {
  const headers = {};
  if (method !== 'GET') headers['X-Scribolta-CSRF'] = csrf;
  if (json !== undefined) {
    headers['Content-Type'] = 'application/json';
    body = JSON.stringify(json);
  } else if (type) {
    headers['Content-Type'] = type;
  }
  let answer;
  try {
    answer = await fetch(path, { method, headers, body, cache: 'no-store', signal: AbortSignal.timeout(timeout) });
  } catch {
    throw new Error(failedText);
  }
  if (!answer.ok) {
    let text = '';
    try {
      text = (await answer.json()).error || '';
    } catch {
      // not JSON: the generic text below
    }
    const error = new Error(text || failedText);
    error.status = answer.status;
    throw error;
  }
  return answer;
}

export async function getJSON(path, options) {
  return (await request(path, options)).json();
}

export async function postJSON(path, json, options = {}) {
  return (await request(path, { ...options, method: 'POST', json })).json();
}

export async function fileBytes(projectId, fileId) {
  const q = new URLSearchParams({ project: projectId, id: fileId });
  return new Uint8Array(await (await request(`/api/file?${q}`)).arrayBuffer());
}

export function fileURL(projectId, fileId) {
  return `/api/file?${new URLSearchParams({ project: projectId, id: fileId })}`;
}

export async function upload(projectId, blob, name, { shot = false, text = '' } = {}) {
  const form = new FormData();
  form.append('project', projectId);
  form.append('shot', shot ? 'true' : 'false');
  form.append('text', text);
  form.append('file', blob, name);
  return (await request('/api/upload', { method: 'POST', body: form})).json();
}
