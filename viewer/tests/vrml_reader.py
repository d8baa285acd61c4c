"""A small VRML 2.0 reader for the tests: tokens, brackets, nodes and
fields, written out as JSON (one record per Shape, plus the comment lines
and the top-level node types). Usage: vrml_reader.py FILE > JSON."""
import json
import re
import sys

TOKEN = re.compile(r'"(?:[^"\\]|\\.)*"|[{}\[\]]|[^\s,{}\[\]"]+')


def tokens(text):
    out, comments = [], []
    for line in text.split("\n"):
        body = line
        if "#" not in line:
            out.extend(TOKEN.findall(body))
            continue
        # A '#' outside a string starts a comment.
        in_str = False
        for i, ch in enumerate(line):
            if ch == '"':
                in_str = not in_str
            elif ch == "#" and not in_str:
                comments.append(line[i:])
                body = line[:i]
                break
        out.extend(TOKEN.findall(body))
    return out, comments


def is_number(t):
    try:
        float(t)
        return True
    except ValueError:
        return False


class Parser:
    def __init__(self, toks):
        self.t = toks
        self.i = 0

    def peek(self, k=0):
        return self.t[self.i + k] if self.i + k < len(self.t) else None

    def take(self, want=None):
        tok = self.t[self.i]
        if want is not None and tok != want:
            raise SyntaxError("expected %r, got %r at token %d" % (want, tok, self.i))
        self.i += 1
        return tok

    def node(self):
        if self.peek() == "DEF":
            self.take()
            self.take()
        kind = self.take()
        if not re.match(r"^[A-Z][A-Za-z0-9_]*$", kind):
            raise SyntaxError("bad node type %r" % kind)
        self.take("{")
        fields = {}
        while self.peek() != "}":
            name = self.take()
            if not re.match(r"^[a-z][A-Za-z0-9_]*$", name):
                raise SyntaxError("bad field name %r" % name)
            if name in fields:
                raise SyntaxError("field %s given twice in %s" % (name, kind))
            fields[name] = self.value()
        self.take("}")
        return {"type": kind, "fields": fields}

    def value(self):
        tok = self.peek()
        if tok == "[":
            self.take()
            items = []
            while self.peek() != "]":
                nxt = self.peek()
                if is_number(nxt):
                    items.append(float(self.take()))
                elif nxt.startswith('"'):
                    items.append(self.take()[1:-1])
                else:
                    items.append(self.node())
            self.take("]")
            return items
        if tok in ("TRUE", "FALSE"):
            self.take()
            return tok == "TRUE"
        if tok.startswith('"'):
            self.take()
            return tok[1:-1]
        if is_number(tok):
            nums = []
            while self.peek() is not None and is_number(self.peek()):
                nums.append(float(self.take()))
            return nums
        return self.node()


def triples(values, what):
    if len(values) % 3:
        raise SyntaxError("%s: %d numbers, not triples" % (what, len(values)))
    return [values[k:k + 3] for k in range(0, len(values), 3)]


def shape(node):
    f = node["fields"]
    out = {}
    mat = f["appearance"]["fields"]["material"]["fields"]
    out["diffuseColor"] = mat["diffuseColor"]
    geo = f["geometry"]
    if geo["type"] != "IndexedFaceSet":
        raise SyntaxError("geometry is " + geo["type"])
    g = geo["fields"]
    out["points"] = triples(g["coord"]["fields"]["point"], "point")
    faces, face, open_end = [], [], False
    for v in g.get("coordIndex", []):
        if v == -1:
            faces.append(face)
            face = []
        else:
            if v != int(v):
                raise SyntaxError("index %r" % v)
            face.append(int(v))
    open_end = bool(face)
    out["faces"] = faces
    out["unterminated"] = open_end
    out["normals"] = triples(g["normal"]["fields"]["vector"], "vector") if "normal" in g else []
    out["normalPerVertex"] = g.get("normalPerVertex", True)
    out["colors"] = triples(g["color"]["fields"]["color"], "color") if "color" in g else []
    out["colorPerVertex"] = g.get("colorPerVertex", True)
    out["ccw"] = g.get("ccw", True)
    out["solid"] = g.get("solid", True)
    return out


def main():
    text = open(sys.argv[1]).read()
    toks, comments = tokens(text)
    p = Parser(toks)
    nodes = []
    while p.peek() is not None:
        nodes.append(p.node())
    shapes = [shape(n) for n in nodes if n["type"] == "Shape"]
    json.dump({"header": text.split("\n")[0], "nodes": [n["type"] for n in nodes],
               "comments": comments, "shapes": shapes}, sys.stdout)


if __name__ == "__main__":
    main()
