"use strict";
// The inspector page: one WebSocket to the running client; every panel is drawn from its messages.

const $ = (id) => document.getElementById(id);
const state = {
  socket: null,
  expanded: new Set(),
  selected: 0,
  rect: null,
  snapshotSize: [750, 1500],
  image: null,
  pictures: 0,
  figures: [],
  periodMs: 250,
  history: [],
  historyAt: 0,
  logLimit: 1000,
};

function send(message) {
  if (state.socket && state.socket.readyState === WebSocket.OPEN) state.socket.send(JSON.stringify(message));
}

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// --- tree ---

function drawTree(roots) {
  const tree = $("tree");
  tree.replaceChildren(...roots.map(drawNode));
}

function drawNode(node) {
  const row = element("div", "node" + (node.activeInHierarchy ? "" : " inactive"));
  row.dataset.id = node.id;
  const hasChildren = node.children.length > 0;
  const open = state.expanded.has(node.id);
  const label = element("div", "label" + (node.id === state.selected ? " selected" : ""));
  const toggle = element("span", "toggle", hasChildren ? (open ? "▾" : "▸") : "");
  toggle.addEventListener("click", (event) => {
    event.stopPropagation();
    if (open) state.expanded.delete(node.id);
    else state.expanded.add(node.id);
    drawTree(state.roots);
  });
  label.append(toggle, element("span", "name", node.name + (node.active ? "" : " (inactive)")));
  label.append(element("span", "components", node.components.join(", ")));
  label.addEventListener("click", () => select(node.id));
  row.append(label);
  if (hasChildren) {
    const children = element("div", "children" + (open ? "" : " collapsed"));
    if (open) children.append(...node.children.map(drawNode));
    row.append(children);
  }
  return row;
}

function select(id) {
  state.selected = id;
  send({ op: "select", id });
  if (state.roots) drawTree(state.roots);
}

// Opens every ancestor of a node picked on the picture so it shows in the tree.
function expandTo(id) {
  const walk = (nodes, path) => {
    for (const node of nodes) {
      if (node.id === id) return path;
      const found = walk(node.children, path.concat(node.id));
      if (found) return found;
    }
    return null;
  };
  for (const ancestor of walk(state.roots || [], []) || []) state.expanded.add(ancestor);
}

// --- selected node ---

function drawDetails(message) {
  const fields = $("fields");
  if (!message.id) {
    state.rect = null;
    fields.replaceChildren(element("p", "hint", "Nothing there to select."));
    drawPicture();
    return;
  }
  if (message.id !== state.selected) return;
  if (message.gone) {
    state.rect = null;
    fields.replaceChildren(element("p", "hint", "The node is gone."));
    drawPicture();
    return;
  }
  state.rect = message.rect;
  const parts = [element("div", "path", message.path)];
  for (const part of message.parts) {
    const box = element("div", "part");
    box.append(element("h3", "", part.class));
    if (!part.fields.length) box.append(element("div", "hint", "no script-visible fields"));
    for (const field of part.fields) box.append(drawField(message.id, part.part, field));
    parts.push(box);
  }
  // Keep what the user is typing: redraw only when no field has the focus.
  if (fields.contains(document.activeElement) && document.activeElement.tagName === "INPUT") return;
  fields.replaceChildren(...parts);
  drawPicture();
}

function drawField(id, part, field) {
  const row = element("div", "field");
  row.append(element("span", "name", field.name), element("span", "type", field.type));
  if (field.writable && ["string", "number", "boolean"].includes(field.type)) {
    const input = element("input");
    input.value = field.value;
    input.dataset.part = part;
    input.dataset.field = field.name;
    input.addEventListener("keydown", (event) => {
      if (event.key === "Enter") {
        send({ op: "set", id, part, field: field.name, value: input.value });
        input.blur();
      }
    });
    row.append(input);
  } else {
    row.append(element("span", "value", field.value));
  }
  return row;
}

function showEdit(message) {
  const result = $("edit-result");
  result.className = message.ok ? "" : "error";
  result.textContent = message.ok ? message.field + " set" : message.error;
}

// --- picture ---

function drawPicture() {
  const canvas = $("picture");
  const context = canvas.getContext("2d");
  const [w, h] = state.snapshotSize;
  if (canvas.width !== w || canvas.height !== h) {
    canvas.width = w;
    canvas.height = h;
  }
  context.fillStyle = "#111";
  context.fillRect(0, 0, w, h);
  if (state.image) context.drawImage(state.image, 0, 0, w, h);
  if (state.rect) {
    const [x, y, rw, rh] = state.rect;
    context.strokeStyle = "#ff3b8d";
    context.lineWidth = 4;
    context.strokeRect(x, y, rw, rh);
  }
}

function showSnapshot(message) {
  if (!message.png) {
    setTimeout(() => send({ op: "snapshot" }), 1000);
    return;
  }
  const image = new Image();
  image.onload = () => {
    state.image = image;
    state.pictures++;
    drawPicture();
    // The next picture is asked for only once this one is drawn: a slow page never piles them up.
    send({ op: "snapshot" });
  };
  image.src = "data:image/png;base64," + message.png;
}

$("picture").addEventListener("click", (event) => {
  const canvas = $("picture");
  const box = canvas.getBoundingClientRect();
  const [w, h] = state.snapshotSize;
  send({ op: "pick", x: ((event.clientX - box.left) * w) / box.width, y: ((event.clientY - box.top) * h) / box.height });
  state.picking = true;
});

// --- figures ---

function addFigures(figures) {
  state.figures.push(figures);
  const keep = Math.ceil(60000 / state.periodMs);
  if (state.figures.length > keep) state.figures.splice(0, state.figures.length - keep);
}

function drawChart() {
  const canvas = $("chart");
  const context = canvas.getContext("2d");
  const { width, height } = canvas;
  context.fillStyle = "#1d1f24";
  context.fillRect(0, 0, width, height);
  const samples = state.figures;
  if (!samples.length) return;
  const keep = Math.ceil(60000 / state.periodMs);
  const line = (values, top, color) => {
    const peak = Math.max(...values, 1e-9) * 1.2;
    context.strokeStyle = color;
    context.beginPath();
    values.forEach((v, i) => {
      const x = width - ((values.length - 1 - i) * width) / keep;
      const y = height - (v / peak) * height;
      if (i === 0) context.moveTo(x, y);
      else context.lineTo(x, y);
    });
    context.stroke();
    context.fillStyle = color;
    context.fillText(top, 4, color === "#7bd88f" ? 12 : 26);
  };
  const last = samples[samples.length - 1];
  line(samples.map((s) => s.frameMs), "frame " + last.frameMs.toFixed(1) + " ms", "#7bd88f");
  line(samples.map((s) => s.memoryMb), "heap " + last.memoryMb.toFixed(1) + " MB", "#6ab0ff");
  $("figures-now").textContent =
    "frame " + last.frameMs.toFixed(2) + " ms (worst " + last.maxFrameMs.toFixed(1) + " ms) · heap " +
    last.memoryMb.toFixed(1) + " MB · Lua " + last.luaMb.toFixed(2) + " MB";
  const update = last.update;
  $("update").textContent = update
    ? "update: " + [update.stage, update.fill === null ? "" : Math.round(update.fill * 100) + "%", update.detail]
        .filter((p) => p).join(" · ")
    : "";
}

// --- log ---

function logVisible(line) {
  const wanted = document.querySelector('.log-filter input[data-level="' + line.dataset.level + '"]');
  const text = $("log-text").value.toLowerCase();
  return (!wanted || wanted.checked) && (!text || line.textContent.toLowerCase().includes(text));
}

function addLog(message) {
  const log = $("log");
  const atBottom = log.scrollTop + log.clientHeight >= log.scrollHeight - 4;
  const line = element("div", "log-line " + message.level + (message.exception ? " exception" : ""));
  line.dataset.level = message.level;
  const time = new Date(message.time).toTimeString().slice(0, 8);
  line.append(element("span", "", time + " [" + message.level + "] " + message.message));
  if (message.stack) line.append(element("span", "stack", message.stack));
  line.hidden = !logVisible(line);
  log.append(line);
  while (log.childElementCount > state.logLimit) log.firstElementChild.remove();
  if (atBottom) log.scrollTop = log.scrollHeight;
}

function filterLog() {
  for (const line of $("log").children) line.hidden = !logVisible(line);
}
document.querySelectorAll(".log-filter input").forEach((input) => input.addEventListener("input", filterLog));

// --- console ---

function consoleEntry(className, text) {
  const output = $("console-output");
  output.append(element("div", "console-entry " + className, text));
  output.scrollTop = output.scrollHeight;
}

$("console-input").addEventListener("keydown", (event) => {
  const input = event.target;
  if (event.key === "Enter" && input.value.trim()) {
    state.history.push(input.value);
    state.historyAt = state.history.length;
    consoleEntry("line", "> " + input.value);
    send({ op: "eval", line: input.value });
    input.value = "";
  } else if (event.key === "ArrowUp" && state.historyAt > 0) {
    input.value = state.history[--state.historyAt];
    event.preventDefault();
  } else if (event.key === "ArrowDown" && state.historyAt < state.history.length) {
    state.historyAt++;
    input.value = state.history[state.historyAt] || "";
    event.preventDefault();
  }
});

// --- connection ---

const handlers = {
  hello(message) {
    state.snapshotSize = message.snapshotSize;
    state.periodMs = message.periodMs;
    message.logs.forEach(addLog);
    message.figures.forEach(addFigures);
    drawChart();
    send({ op: "snapshot" });
  },
  tree(message) {
    state.roots = message.roots;
    if (!state.expandedOnce) {
      message.roots.forEach((root) => state.expanded.add(root.id));
      state.expandedOnce = true;
    }
    drawTree(state.roots);
  },
  node(message) {
    if (state.picking) {
      state.picking = false;
      state.selected = message.id;
      expandTo(message.id);
      if (state.roots) drawTree(state.roots);
    }
    drawDetails(message);
  },
  set: showEdit,
  eval(message) {
    consoleEntry(message.ok ? "ok" : "error", message.text);
  },
  log: addLog,
  figures(message) {
    addFigures(message);
    drawChart();
  },
  snapshot: showSnapshot,
  error(message) {
    consoleEntry("error", message.error);
  },
};

function connect() {
  const token = new URLSearchParams(location.search).get("token") || "";
  const socket = new WebSocket("ws://" + location.host + "/ws?token=" + encodeURIComponent(token));
  state.socket = socket;
  socket.onopen = () => {
    $("status").textContent = "connected";
    $("status").className = "status open";
  };
  socket.onclose = () => {
    $("status").textContent = "disconnected (the client stopped?)";
    $("status").className = "status closed";
  };
  socket.onmessage = (event) => {
    const message = JSON.parse(event.data);
    const handler = handlers[message.type];
    if (handler) handler(message);
  };
}

drawPicture();
connect();
