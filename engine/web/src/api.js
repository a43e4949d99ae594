// The engine's HTTP API: GET routes without the token, every POST with the token header.
// Network failures mark the engine as unreachable (see onlineState) and reject with apiError.
// An engine started again (as the app does when one ends) has a new token: a POST refused for
// its token fetches the page once more, takes the token from it and is sent again.

let token = window.__TAVLEN_TOKEN__;
const listeners = new Set();
let online = true;

export class apiError extends Error {
  constructor(message, status, body) {
    super(message);
    this.status = status;
    this.body = body || {};
  }
}

export function onOnlineChange(fn) {
  listeners.add(fn);
}
export const isOnline = () => online;

function setOnline(v) {
  if (v === online) return;
  online = v;
  for (const fn of listeners) fn(v);
}

export const q = (params) =>
  Object.entries(params)
    .map(([k, v]) => `${k}=${encodeURIComponent(v)}`)
    .join('&');

export const rawURL = (path) => `/raw?${q({ path })}`;
export const viewURL = (path) => `/view/${path.split('/').map(encodeURIComponent).join('/')}`;

async function request(url, init) {
  let res;
  try {
    res = await fetch(url, { cache: 'no-store', ...init });
  } catch {
    setOnline(false);
    throw new apiError('连不上 Kivo 引擎', 0);
  }
  setOnline(true);
  const type = res.headers.get('content-type') || '';
  const body = type.includes('json')
    ? await res.json().catch(() => null)
    : { error: await res.text().catch(() => '') };
  if (!res.ok) throw new apiError((body && body.error) || `HTTP ${res.status}`, res.status, body);
  return body;
}

export const get = (route, params) => request(params ? `${route}?${q(params)}` : route);

const send = (url, data) =>
  request(url, {
    method: 'POST',
    headers: {
      'X-Tavlen-Token': token,
      'Content-Type': data instanceof Blob ? 'application/octet-stream' : 'application/json',
    },
    body: data instanceof Blob ? data : JSON.stringify(data),
  });

// The token of the engine that serves the page now, as its page carries it; null when the page
// cannot be read or holds none.
async function currentToken() {
  try {
    const res = await fetch('/', { cache: 'no-store' });
    const m = /__TAVLEN_TOKEN__ = "([^"]+)"/.exec(await res.text());
    return m ? m[1] : null;
  } catch {
    return null;
  }
}

export async function post(route, data, params) {
  const url = params ? `${route}?${q(params)}` : route;
  try {
    return await send(url, data);
  } catch (e) {
    if (e.status !== 403) throw e;
    const fresh = await currentToken();
    if (!fresh || fresh === token) throw e;
    token = fresh;
    return send(url, data);
  }
}

export async function fetchBytes(path) {
  let res;
  try {
    res = await fetch(rawURL(path), { cache: 'no-store' });
  } catch {
    setOnline(false);
    throw new apiError('连不上 Kivo 引擎', 0);
  }
  if (!res.ok) throw new apiError(res.status === 404 ? '找不到这个文件' : '读取失败', res.status);
  return res.arrayBuffer();
}
