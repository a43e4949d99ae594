// Storage stand-ins for standalone views: a sandboxed view has no origin and may not touch
// storage, so documents that use it would fail; they get per-page in-memory stores instead.

function storageWorks() {
  try {
    window.localStorage.getItem('');
    return true;
  } catch {
    return false;
  }
}

function memoryStore() {
  const items = new Map();
  return {
    getItem: (k) => (items.has(String(k)) ? items.get(String(k)) : null),
    setItem: (k, v) => {
      items.set(String(k), String(v));
    },
    removeItem: (k) => {
      items.delete(String(k));
    },
    clear: () => {
      items.clear();
    },
    key: (i) => {
      const keys = Array.from(items.keys());
      const at = Math.floor(i);
      return at >= 0 && at < keys.length ? keys[at] : null;
    },
    get length() {
      return items.size;
    },
  };
}

if (!storageWorks()) {
  try {
    Object.defineProperty(window, 'localStorage', { value: memoryStore(), configurable: true });
    Object.defineProperty(window, 'sessionStorage', { value: memoryStore(), configurable: true });
  } catch {
    // A view that cannot be given stand-ins keeps the failing storage.
  }
}
