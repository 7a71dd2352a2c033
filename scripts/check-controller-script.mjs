// Parses PowerShell scripts with tree-sitter's PowerShell grammar and rejects what Windows
// PowerShell 5.1 cannot run: parse errors (the grammar has no `??`, `?.` or `? :`, so they
// land here too) and `&&` / `||` between commands.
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

// The first fault of a tree, as "line:column: what", or null.
function firstFault(node) {
  if (node.isMissing) return `${where(node)}: missing ${node.type}`;
  if (node.isError) return `${where(node)}: cannot parse "${node.text.slice(0, 40)}"`;
  if (node.type === 'pipeline_chain_tail') {
    return `${where(node)}: "${node.text}" between commands needs PowerShell 7`;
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
    console.error(`${file}: accepted, but Windows PowerShell 5.1 cannot run it`);
    failed = 1;
  } else if (!expectRejected && fault !== null) {
    console.error(`${file}:${fault}`);
    failed = 1;
  }
}
process.exit(failed);
