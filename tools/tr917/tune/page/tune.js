// The tuner's page: controls built from the state the server sends, one
// POST /api/change per change, and the state pushed to every tab.
"use strict";

const labels = {
  standard: "TV standard", output_state: "Output state", desktop: "Desktop",
  brightness: "Brightness", contrast: "Contrast", flicker: "Flicker filter",
  overscan: "Overscan", position: "Position", color: "Color", sharpness: "Sharpness",
  chroma_filter: "Chroma filter", luma_filter: "Luma filter", output_format: "Output format",
  scan_size: "Scan size",
};

let state = null;
let built = false;
let busy = Promise.resolve();

const $ = (id) => document.getElementById(id);
const hex2 = (n) => n.toString(16).padStart(2, "0");

function status(text, bad) {
  $("status").textContent = text;
  $("status").className = bad ? "false" : "";
}

// Changes are sent one after another, never two at once from one tab.
function send(field, value) {
  busy = busy.then(async () => {
    const response = await fetch("/api/change", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify({ field, value }),
    });
    const body = await response.json();
    if (!response.ok) {
      status(body.error, true);
      if (state) show(state);
      return;
    }
    status("");
    show(body);
  }).catch((e) => status("the server cannot be reached: " + e.message, true));
  return busy;
}

function element(tag, props, children) {
  const e = document.createElement(tag);
  Object.assign(e, props || {});
  for (const c of children || []) e.append(c);
  return e;
}

function intControl(control) {
  const id = "ctl-" + control.field;
  const input = element("input", {
    type: "range", id, min: control.valid.min, max: control.valid.max, step: 1,
  });
  const out = element("output", { id: id + "-value" });
  out.htmlFor = id;
  input.addEventListener("input", () => { out.value = input.value; });
  input.addEventListener("change", () => send(control.field, Number(input.value)));
  return [element("label", { htmlFor: id, textContent: labels[control.field] }),
          element("div", { className: "row" }, [input, out])];
}

function pairControl(control) {
  const id = "ctl-" + control.field;
  const inputs = ["x", "y"].map((axis) => element("input", {
    type: "number", id: id + "-" + axis, step: 1,
    ariaLabel: labels[control.field] + " " + axis,
  }));
  const commit = () => send(control.field, inputs.map((i) => Number(i.value)));
  for (const i of inputs) i.addEventListener("change", commit);
  return [element("label", { htmlFor: id + "-x", textContent: labels[control.field] }),
          element("div", { className: "row" }, [inputs[0], inputs[1]])];
}

function choiceControl(control) {
  const id = "ctl-" + control.field;
  const select = element("select", { id });
  select.addEventListener("change", () => send(control.field, select.value));
  return [element("label", { htmlFor: id, textContent: labels[control.field] }), select];
}

function build(controls) {
  const form = $("controls");
  form.addEventListener("submit", (e) => e.preventDefault());
  let group = null;
  for (const control of controls) {
    if (control.group !== group) {
      group = control.group;
      form.append(element("div", { className: "group", textContent: group }));
    }
    const make = { int: intControl, pair: pairControl, choice: choiceControl }[control.kind];
    form.append(...make(control));
  }
  built = true;
}

function showControls(s) {
  for (const control of s.controls) {
    const id = "ctl-" + control.field;
    const value = s.values[control.field];
    if (control.kind === "int") {
      const input = $(id);
      input.min = control.valid.min;
      input.max = control.valid.max;
      if (document.activeElement !== input || !input.matches(":active")) input.value = value;
      $(id + "-value").value = value;
    } else if (control.kind === "pair") {
      ["x", "y"].forEach((axis, i) => {
        const input = $(id + "-" + axis);
        input.min = control.valid[axis].min;
        input.max = control.valid[axis].max;
        input.value = value[i];
      });
    } else {
      const select = $(id);
      select.replaceChildren(...control.valid.map((v) => element("option", { value: v, textContent: v })));
      if (value === null) select.prepend(element("option", { value: "", textContent: "none" }));
      select.value = value === null ? "" : value;
    }
  }
}

function showRegisters(s) {
  const table = $("registers");
  const marks = new Map();
  if (s.last) {
    for (const a of s.last.accesses) {
      if (a.op !== "write") continue;
      for (let b = 0; b < a.width; b++) {
        marks.set(a.reg + b, {
          before: (a.before >> (8 * b)) & 0xff,
          after: (a.value >> (8 * b)) & 0xff,
        });
      }
    }
  }
  const mismatches = new Set(s.last ? s.last.mismatches : []);
  const written = new Set(s.registers.written);
  const head = element("tr", {}, [element("th")]);
  for (let c = 0; c < 16; c++) head.append(element("th", { textContent: c.toString(16) }));
  const rows = [head];
  for (let r = 0; r < 16; r++) {
    const row = element("tr", {}, [element("th", { textContent: hex2(r * 16) + ":" })]);
    for (let c = 0; c < 16; c++) {
      const reg = r * 16 + c;
      const cell = element("td", { id: "reg-" + hex2(reg) });
      cell.textContent = written.has(reg) ? hex2(s.registers.values[reg]) : "--";
      if (!written.has(reg)) cell.className = "unwritten";
      const mark = marks.get(reg);
      if (mark) {
        cell.className = mark.before !== mark.after ? "changed" : "rewritten";
        cell.title = "0x" + hex2(reg).toUpperCase() + ": was 0x" + hex2(mark.before) +
                     ", now 0x" + hex2(mark.after);
        cell.dataset.before = hex2(mark.before);
      }
      if (mismatches.has(reg)) {
        cell.className += " mismatch";
        cell.title += " (read back: the chip holds another value)";
      }
      row.append(cell);
    }
    rows.push(row);
  }
  table.replaceChildren(...rows);
}

function showLast(s) {
  const answer = $("answer");
  if (!s.last) {
    answer.textContent = "none yet";
    $("accesses").textContent = "";
    return;
  }
  const l = s.last;
  answer.replaceChildren(
    element("span", { className: l.result ? "true" : "false",
                      textContent: labels[l.field] + " " + JSON.stringify(l.value) + ": " +
                                   (l.result ? "TRUE" : "FALSE") }),
    element("br"),
    "held afterwards (" + l.held.via + "): " + JSON.stringify(l.held.value));
  answer.id = "answer";
  const lines = [];
  for (const c of l.calls) {
    lines.push((c.read_back ? "# read back: " : "# ") + c.entry + " " + c.description + ": " +
               (c.result ? "TRUE" : "FALSE"));
    for (const a of l.accesses) if (a.call === c.index) lines.push("  " + a.text);
  }
  if (l.mismatches.length) {
    lines.push("read back: " + l.mismatches.map((r) => "0x" + hex2(r).toUpperCase()).join(", ") +
               " do not hold what the module wrote");
  }
  $("accesses").textContent = lines.join("\n");
}

function showTiming(s) {
  const t = s.timing;
  const table = $("timing");
  if (!t) {
    table.replaceChildren(element("tr", {}, [element("td", { textContent: "no TimingReport" })]));
    return;
  }
  const row = (name, p) => element("tr", {}, [
    element("th", { textContent: name }),
    ...["Total", "Active", "BlankStart", "BlankEnd", "SyncStart", "SyncEnd"].map(
      (f) => element("td", { textContent: t[p + f] })),
  ]);
  const head = element("tr", {}, ["", "total", "active", "blank start", "blank end",
                                  "sync start", "sync end"].map((h) => element("th", { textContent: h })));
  table.replaceChildren(head, row("horizontal", "Horizontal"), row("vertical", "Vertical"));
}

function show(s) {
  if (state && s.version < state.version) return;
  state = s;
  if (!built) build(s.controls);
  $("where").textContent = s.where;
  $("real-bus").hidden = !s.real_bus;
  $("hive").textContent = s.hive.temporary ? "hive: temporary (settings are not kept)"
                                           : "hive: " + s.hive.path;
  showControls(s);
  showRegisters(s);
  showLast(s);
  showTiming(s);
  const r = s.raster;
  $("raster").textContent = r ? r.standard + ": " + r.lines + " lines (" + r.active_lines +
      " active); the picture covers samples " + r.first_sample + ".." + r.last_sample +
      " of " + r.samples + ", lines " + r.first_line + ".." + r.last_line : "no raster yet";
  $("raster").dataset.lines = r ? r.lines : "";
  const g = s.ranges;
  $("ranges").textContent = "position " + s.values.position.join(",") + " in x " + g.x.min +
      ".." + g.x.max + ", y " + g.y.min + ".." + g.y.max;
  $("picture-image").src = "/api/picture.svg?v=" + s.version;
  $("session-command").textContent = s.session_command;
  $("history").replaceChildren(...s.history.map((h) => element("li", {}, [
    element("span", { className: h.result ? "true" : "false",
                      textContent: labels[h.field] + " " + JSON.stringify(h.value) + ": " +
                                   (h.result ? "TRUE" : "FALSE") + " " }),
    element("code", { textContent: h.command }),
  ])));
}

function movePicture(event) {
  const step = event.shiftKey ? 10 : 1;
  const delta = { ArrowLeft: [-step, 0], ArrowRight: [step, 0], ArrowUp: [0, -step],
                  ArrowDown: [0, step] }[event.key];
  if (!delta || !state) return;
  event.preventDefault();
  const g = state.ranges;
  const [x, y] = state.values.position;
  const clamp = (v, lo, hi) => Math.min(hi, Math.max(lo, v));
  send("position", [clamp(x + delta[0], g.x.min, g.x.max), clamp(y + delta[1], g.y.min, g.y.max)]);
}

async function copySession() {
  try {
    await navigator.clipboard.writeText(state.session_command);
    status("copied: " + state.session_command);
  } catch (e) {
    status("the browser refused the clipboard; the command is shown below the buttons", true);
  }
}

async function start() {
  $("picture").addEventListener("keydown", movePicture);
  $("copy-session").addEventListener("click", copySession);
  const response = await fetch("/api/state");
  show(await response.json());
  const events = new EventSource("/api/events");
  events.onmessage = (e) => show(JSON.parse(e.data));
  events.onerror = () => status("the server stopped; reload once it runs again", true);
}

start().catch((e) => status("cannot load the state: " + e.message, true));
