// Parses PowerShell scripts with tree-sitter's PowerShell grammar and rejects what Windows
// PowerShell 5.1 cannot run: parse errors (the grammar has no `??`, `?.` or `? :`, so they
// land here too) and `&&` / `||` between commands. It also rejects what would make the
// controller wait before its dialog or fail where scripts may not compile code: Add-Type with
// source code or a source file (csc.exe and %TEMP%), and WMI queries.
// Usage: node check-controller-script.mjs NODE_MODULES_DIR [--expect-rejected] FILE...
import fs from 'node:fs';
import path from 'node:path';
import { pathToFileURL } from 'node:url';

const [modules, ...rest] = process.argv.slice(2);
const expectRejected = rest[0] === '--expect-rejected';
const files = expectRejected ? rest.slice(1) : rest;

const { Parser, Language } = await import(
  pathToFileURL(path.join(modules, 'web-tree-sitter', 'web-tree-sitter.js')).href);
await Parser.init();
const language = await Language.load(
  path.join(modules, 'tree-sitter-powershell', 'tree-sitter-powershell.wasm'));
const parser = new Parser();
parser.setLanguage(language);

function where(node) {
  return `${node.startPosition.row + 1}:${node.startPosition.column + 1}`;
}

const wmiCommands = ['get-ciminstance', 'get-wmiobject', 'gwmi', 'gcim'];
const compilingParameters = /^-(typedefinition|memberdefinition|path|literalpath)$/i;

// A fault of one command, or null.
function commandFault(node) {
  const name = node.children.find((child) => child.type === 'command_name');
  if (name === undefined) return null;
  const command = name.text.toLowerCase();
  if (wmiCommands.includes(command)) return `${where(node)}: ${name.text} queries WMI`;
  if (command === 'add-type' &&
      node.text.split(/\s+/).some((word) => compilingParameters.test(word))) {
    return `${where(node)}: Add-Type compiles code`;
  }
  return null;
}

// The first fault of a tree, as "line:column: what", or null.
function firstFault(node) {
  if (node.isMissing) return `${where(node)}: missing ${node.type}`;
  if (node.isError) return `${where(node)}: cannot parse "${node.text.slice(0, 40)}"`;
  if (node.type === 'pipeline_chain_tail') {
    return `${where(node)}: "${node.text}" between commands needs PowerShell 7`;
  }
  if (node.type === 'command') {
    const fault = commandFault(node);
    if (fault !== null) return fault;
  }
  for (const child of node.children) {
    const fault = firstFault(child);
    if (fault !== null) return fault;
  }
  return null;
}

let failed = 0;
for (const file of files) {
  const tree = parser.parse(fs.readFileSync(file, 'utf8'));
  const fault = firstFault(tree.rootNode);
  tree.delete();
  if (expectRejected && fault === null) {
    console.error(`${file}: accepted, but the controller may not hold it`);
    failed = 1;
  } else if (!expectRejected && fault !== null) {
    console.error(`${file}:${fault}`);
    failed = 1;
  }
}
process.exit(failed);
