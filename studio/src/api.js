// The studio server's routes. Every request carries the page's token (the
// server also accepts its cookie, but a header survives a cookie-less tab).
const token = new URLSearchParams(location.search).get('t');

function headers(extra = {}) {
  return token ? { 'X-Veldra-Token': token, ...extra } : extra;
}

// A failed request throws the server's own message, as it should reach the user.
async function failure(response) {
  let body = {};
  try { body = await response.json(); } catch { /* not JSON: the status says enough */ }
  const error = new Error(body.error || `${response.status} ${response.statusText}`);
  error.status = response.status;
  error.notes = body.notes || [];
  return error;
}

async function call(path, options = {}) {
  const response = await fetch(path, { ...options, headers: headers(options.headers) });
  if (!response.ok) throw await failure(response);
  return response;
}

async function json(path, options) {
  return (await call(path, options)).json();
}

function post(path, body) {
  return json(path, {
    method: 'POST',
    headers: { 'Content-Type': 'application/json' },
    body: JSON.stringify(body ?? {}),
  });
}

export const api = {
  scene: () => json('/api/scene'),
  readDraft: async (name) => new Uint8Array(await (await call('/draft/' + encodeURIComponent(name))).arrayBuffer()),
  readDraftText: async (name) => (await call('/draft/' + encodeURIComponent(name))).text(),
  writeDraft: (name, bytes) => json('/draft/' + encodeURIComponent(name), { method: 'PUT', body: bytes }),
  removeDraft: (name) => json('/draft/' + encodeURIComponent(name), { method: 'DELETE' }),
  // The package bytes with the packer's notes; a refused draft throws its message.
  preview: async () => {
    const response = await call('/api/preview', { method: 'POST' });
    const header = response.headers.get('X-Veldra-Notes');
    let notes = [];
    if (header) {
      try { notes = JSON.parse(decodeURIComponent(header)); } catch { notes = [decodeURIComponent(header)]; }
    }
    return { bytes: new Uint8Array(await response.arrayBuffer()), notes };
  },
  save: () => post('/api/save'),
  pack: (targets) => post('/api/pack', targets),
  install: () => post('/api/install'),
  events: () => new EventSource('/api/events' + (token ? '?t=' + encodeURIComponent(token) : '')),
};
