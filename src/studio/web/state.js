// What the page holds while it runs; the modules share this one record.

export const state = {
  info: null, // /api/info: capabilities and the AI status
  projects: [],
  project: null, // the open project, with the API's keys
  doc: null, // { type, bytes, pdf, image, width, height, pages }
  page: 1,
  view: null, // the transform of the shown page (marks.js)
  tool: 'pen',
  drawing: null, // the mark being drawn
  dragging: null, // a text mark being moved
  undo: [],
  redo: [],
};

export const maxUndo = 100;

// Marks of one page of the open project (a fresh list when it has none).
export function pageMarks(page = state.page) {
  return state.project.pages?.[String(page)] ?? [];
}

export function setPageMarks(page, marks) {
  if (!state.project.pages) state.project.pages = {};
  if (marks.length) state.project.pages[String(page)] = marks;
  else delete state.project.pages[String(page)];
}
