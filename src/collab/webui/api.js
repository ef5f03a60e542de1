// The panel API: JSON in and out, with the panel's secret on every POST.

const failedText = 'Operazione non riuscita';
let csrf = '';

export function setCsrf(token) {
  csrf = token || '';
}

export class ApiError extends Error {}

export async function getJSON(path) {
  const res = await fetch(path, { cache: 'no-store', credentials: 'same-origin' });
  if (!res.ok) throw new ApiError(`${res.status}`);
  return res.json();
}

export async function post(path, body = {}) {
  let res;
  try {
    res = await fetch(path, {
      method: 'POST',
      cache: 'no-store',
      credentials: 'same-origin',
      headers: { 'Content-Type': 'application/json', 'X-Scribolta-CSRF': csrf },
      body: JSON.stringify(body ?? {}),
    });
  } catch {
    throw new ApiError(failedText);
  }
  let answer = null;
  try {
    answer = await res.json();
  } catch {
    answer = null;
  }
  if (!res.ok) {
    const text = answer && typeof answer.error === 'string' && answer.error ? answer.error : failedText;
    throw new ApiError(text);
  }
  return answer;
}
