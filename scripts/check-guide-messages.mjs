// Reads the operator's guide against the code: every log line the guide quotes must be one that
// the code can write, and the guide's table of the relay's exit codes must list exactly the
// codes the relay has.
//
// What counts as a quoted log line in the guide:
//   - in the section "Reading the logs", every line indented by exactly two spaces (a list item
//     "- " excepted), with the lines indented by four that continue it; "  /  " separates
//     alternatives;
//   - anywhere else, such a line that starts with "Pagora: ", "Slidra: ", "ERROR: " or
//     "WARNING: ";
//   - double-quoted text in the prose that starts with one of them, and any double-quoted text
//     in the sections of the logs, of the exit codes and of what to do when nothing appears.
// Variable parts in the guide are "...", "<anything>", "0x...", "N" and whole numbers. The guide line
// is split at them, and each fixed piece must occur in one string literal of the code. Literals
// are read from C++ and PowerShell sources; literals joined by "+" or written side by side count
// as one, and a literal is split where it takes a value: at a printf conversion, at a "{0}"
// format item, and in PowerShell's double-quoted strings at each "$variable" or "$(...)".
//
// Usage: node check-guide-messages.mjs GUIDE EXIT_CODES_HEADER SOURCE...
import fs from 'node:fs';
import path from 'node:path';

const [guidePath, exitCodesPath, ...sources] = process.argv.slice(2);
const prefixes = ['Pagora: ', 'Slidra: ', 'ERROR: ', 'WARNING: '];
const logsSection = 'Reading the logs';
const exitCodesSection = "SlideRelay's exit codes";
const quotedSections = [logsSection, exitCodesSection, 'When nothing appears'];

// --- String literals of the code, as lists of fixed fragments ------------------------------

const printfConversion = /%[-+ #0]*\d*(?:\.\d+)?(?:hh|h|ll|l|z|j|t)?[diouxXfFeEgGcsp]/;
const formatItem = /\{\d+(?:,-?\d+)?(?::[^}]*)?\}/;

function splitAtValues(text, pattern) {
  return text.split(new RegExp(pattern.source, 'g'));
}

// Each literal as its fragments between the values it takes, and whether only "+" and white
// space lie between it and the literal before.
function cppLiterals(text) {
  const literals = [];
  let i = 0;
  let joinable = false;
  const push = (fragments) => {
    literals.push({ fragments, joinsPrevious: joinable });
    joinable = true;
  };
  while (i < text.length) {
    const c = text[i];
    if (c === '/' && text[i + 1] === '/') {
      i = text.indexOf('\n', i);
      if (i < 0) break;
      continue;
    }
    if (c === '/' && text[i + 1] === '*') {
      const end = text.indexOf('*/', i + 2);
      i = end < 0 ? text.length : end + 2;
      continue;
    }
    if (c === 'R' && text[i + 1] === '"' && !/\w/.test(text[i - 1] || '')) {
      const open = text.indexOf('(', i + 2);
      const delimiter = text.slice(i + 2, open);
      const close = text.indexOf(')' + delimiter + '"', open);
      const body = text.slice(open + 1, close < 0 ? text.length : close);
      push(splitAtValues(body.replace(/%%/g, '%'), printfConversion));
      i = close < 0 ? text.length : close + delimiter.length + 2;
      continue;
    }
    if (c === '"') {
      let body = '';
      i += 1;
      while (i < text.length && text[i] !== '"') {
        if (text[i] === '\\') {
          const next = text[i + 1];
          body += { n: '\n', t: '\t', r: '\r', 0: '\0' }[next] ?? next;
          i += 2;
        } else {
          body += text[i];
          i += 1;
        }
      }
      i += 1;
      const pieces = splitAtValues(body, printfConversion).map((p) => p.replace(/%%/g, '%'));
      push(pieces);
      continue;
    }
    if (c === "'" && !/[0-9A-Za-z_]/.test(text[i - 1] || '')) {
      // A character literal.
      i += text[i + 1] === '\\' ? 4 : 3;
      while (i < text.length && text[i - 1] !== "'") i += 1;
      joinable = false;
      continue;
    }
    if (!/[\s+]/.test(c)) joinable = false;
    i += 1;
  }
  return literals;
}

// The end of a "$(...)" subexpression that starts at `i` (on the "$").
function subexpressionEnd(text, i) {
  let depth = 0;
  for (let j = i + 1; j < text.length; j += 1) {
    if (text[j] === '(') depth += 1;
    if (text[j] === ')' && --depth === 0) return j + 1;
  }
  return text.length;
}

function powershellLiterals(text) {
  const literals = [];
  let i = 0;
  let joinable = false;
  const push = (fragments) => {
    literals.push({ fragments, joinsPrevious: joinable });
    joinable = true;
  };
  while (i < text.length) {
    const c = text[i];
    if (c === '<' && text[i + 1] === '#') {
      const end = text.indexOf('#>', i + 2);
      i = end < 0 ? text.length : end + 2;
      continue;
    }
    if (c === '#') {
      i = text.indexOf('\n', i);
      if (i < 0) break;
      continue;
    }
    if (c === '@' && (text[i + 1] === "'" || text[i + 1] === '"') && /\r?\n/.test(text.slice(i + 2, i + 4))) {
      const quote = text[i + 1];
      const end = text.indexOf('\n' + quote + '@', i + 2);
      i = end < 0 ? text.length : end + 3;
      joinable = false;
      continue;
    }
    if (c === "'") {
      let body = '';
      i += 1;
      while (i < text.length) {
        if (text[i] === "'" && text[i + 1] === "'") {
          body += "'";
          i += 2;
        } else if (text[i] === "'") {
          break;
        } else {
          body += text[i];
          i += 1;
        }
      }
      i += 1;
      push(splitAtValues(body, formatItem));
      continue;
    }
    if (c === '"') {
      const fragments = [''];
      i += 1;
      while (i < text.length) {
        const d = text[i];
        if (d === '"' && text[i + 1] === '"') {
          fragments[fragments.length - 1] += '"';
          i += 2;
        } else if (d === '"') {
          break;
        } else if (d === '`') {
          const next = text[i + 1];
          fragments[fragments.length - 1] += { n: '\n', t: '\t', r: '\r', 0: '\0' }[next] ?? next;
          i += 2;
        } else if (d === '$' && text[i + 1] === '(') {
          i = subexpressionEnd(text, i);
          fragments.push('');
        } else if (d === '$' && text[i + 1] === '{') {
          i = text.indexOf('}', i) + 1;
          fragments.push('');
        } else if (d === '$' && /[\w:?]/.test(text[i + 1] || '')) {
          i += 1;
          while (/[\w:]/.test(text[i] || '')) i += 1;
          fragments.push('');
        } else {
          fragments[fragments.length - 1] += d;
          i += 1;
        }
      }
      i += 1;
      push(fragments.flatMap((f) => splitAtValues(f, formatItem)));
      continue;
    }
    if (!/[\s+`]/.test(c)) joinable = false;
    i += 1;
  }
  return literals;
}

// Fixed fragments of all sources, literals joined where the code joins them.
function codeFragments(files) {
  const fragments = [];
  for (const file of files) {
    const text = fs.readFileSync(file, 'utf8');
    const literals = file.endsWith('.ps1') ? powershellLiterals(text) : cppLiterals(text);
    let current = null;
    for (const literal of literals) {
      if (current && literal.joinsPrevious) {
        current[current.length - 1] += literal.fragments[0];
        current.push(...literal.fragments.slice(1));
      } else {
        if (current) fragments.push(...current);
        current = [...literal.fragments];
      }
    }
    if (current) fragments.push(...current);
  }
  return fragments;
}

// --- The guide -------------------------------------------------------------------------------

const guideLines = fs.readFileSync(guidePath, 'utf8').replace(/\r/g, '').split('\n');

// The section title of each line: a title line is followed by a rule of dashes.
function sectionTitles() {
  const sections = [];
  let title = '';
  guideLines.forEach((line, index) => {
    if (/^-{3,}$/.test(guideLines[index + 1] || '')) title = line.replace(/^\d+\.\s*/, '');
    sections.push(title);
  });
  return sections;
}
const sections = sectionTitles();

// Quoted log lines as { line, text }, each alternative on its own.
function guideMessages() {
  const messages = [];
  const startsWithPrefix = (text) => prefixes.some((p) => text.startsWith(p));
  for (let i = 0; i < guideLines.length; i += 1) {
    const line = guideLines[i];
    if (!/^ {2}\S/.test(line) || /^ {2}- /.test(line)) continue;
    const first = i;
    let text = line.trim();
    while (/^ {4}\S/.test(guideLines[i + 1] || '')) {
      i += 1;
      text += ' ' + guideLines[i].trim();
    }
    if (sections[first] === exitCodesSection || text.startsWith('@@LEAD:')) continue;
    if (sections[first] !== logsSection && !startsWithPrefix(text)) continue;
    for (const alternative of text.split(/\s{2,}\/\s{2,}|\s+\/\s+(?=[A-Z])/)) {
      messages.push({ line: first + 1, text: alternative.trim() });
    }
  }
  // Quotes in the prose, which may run over a line end.
  let paragraph = [];
  const flush = () => {
    if (paragraph.length === 0) return;
    const joined = paragraph.map((p) => p.text.trim()).join(' ');
    const anyQuote = quotedSections.includes(sections[paragraph[0].line - 1]);
    for (const match of joined.matchAll(/"([^"]+)"/g)) {
      if (!anyQuote && !startsWithPrefix(match[1])) continue;
      const offset = match.index;
      let length = 0;
      const at = paragraph.find((p) => (length += p.text.trim().length + 1) > offset);
      messages.push({ line: at.line, text: match[1] });
    }
    paragraph = [];
  };
  guideLines.forEach((line, index) => {
    if (line.trim() === '') flush();
    else paragraph.push({ line: index + 1, text: line });
  });
  flush();
  return messages;
}

const variablePart = /\.\.\.|<[^>]*>|0x(?:\.\.\.|[0-9A-Fa-f]+)|@VERSION@|\bN\b|\b\d+(?:x\d+)?\b/g;
// A line's leading tag is often added by the log function ("ERROR: " + what went wrong), so
// it is a piece of its own.
const leadingTag = /^(ERROR|WARNING|NOTE): /;

let failures = 0;
const fragments = codeFragments(sources);
const messages = guideMessages();
for (const message of messages) {
  const missing = message.text
    .replace(leadingTag, '$1:\u0000')
    .split(/\u0000/)
    .flatMap((part) => part.split(variablePart))
    .map((piece) => piece.trim())
    .filter((piece) => piece !== '' && !fragments.some((fragment) => fragment.includes(piece)));
  if (missing.length > 0) {
    failures += 1;
    console.error(`check-guide-messages: FAILED: ${path.basename(guidePath)}:${message.line}: ` +
                  `"${message.text}" is not what the code writes: no string literal holds ` +
                  missing.map((piece) => `"${piece}"`).join(', '));
  }
}

// --- The relay's exit codes ------------------------------------------------------------------

const declared = [...fs.readFileSync(exitCodesPath, 'utf8').matchAll(/^\s*k\w+\s*=\s*(\d+)\s*,/gm)]
  .map((m) => m[1])
  .filter((code) => code !== '0');
const listed = guideLines
  .filter((line, index) => sections[index] === exitCodesSection)
  .map((line) => line.match(/^ {2}(\d+) {2,}\S/))
  .filter(Boolean)
  .map((m) => m[1])
  .filter((code) => code !== '0');
const unlisted = declared.filter((code) => !listed.includes(code));
const unknown = listed.filter((code) => !declared.includes(code));
if (unlisted.length > 0 || unknown.length > 0 || declared.length === 0) {
  failures += 1;
  console.error(`check-guide-messages: FAILED: the section "${exitCodesSection}" lists ` +
                `[${listed.join(' ')}]; ${path.basename(exitCodesPath)} declares [${declared.join(' ')}]`);
}

if (failures > 0) process.exit(1);
console.log(`check-guide-messages: ok: the ${messages.length} log lines that ` +
            `${path.basename(guidePath)} quotes are the code's, and its exit codes the relay's`);
