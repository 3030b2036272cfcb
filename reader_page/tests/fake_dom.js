// Just enough of a DOM tree for the pure page code that walks nodes.
export function text(value) {
  return { nodeType: 3, nodeValue: value, get textContent() { return value; } };
}

export function el(name, ...children) {
  const node = {
    nodeType: 1,
    localName: name,
    childNodes: children,
    parentNode: null,
    get textContent() { return children.map((c) => c.textContent).join(''); },
  };
  for (const c of children) c.parentNode = node;
  return node;
}
