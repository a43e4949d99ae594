// What the reader holds: the engine's listing, the open documents in tab order, the active one,
// the paths shown before (for back), whether the home view is up, and the side panel's pane.
// One record shared by the modules that arrange the page.
export const state = {
  listing: null,
  tabs: [],
  active: null,
  history: [],
  homeShown: false,
  pane: 'files',
};

// The document on screen: the active one, unless the home view covers it.
export const shownDoc = () => (state.homeShown ? null : state.active);

export const anyDirty = () => state.tabs.some((t) => t.dirty);
