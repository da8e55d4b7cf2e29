#!/usr/bin/env python3
"""Lists the interfaces of Src/ with what keeps each one an interface.

An interface is a class named I... that declares a pure virtual member. For
each one the table gives the classes of Src/ that derive from it directly
(implementations; interfaces that extend it are counted apart), the test
doubles of Tests/ that derive from it, whether its header is published
(PUBLISHED in a Src/*/CMakeLists.txt), whether scripts may see it (it or an
implementation is an IDispatch, or an implementation has class metadata), and the libraries other than its own that
name it, whether an implementation lives in another folder (a seam through
which a lower layer calls a higher one) and whether the service container
hands it out. Interfaces with one implementation and none of the rest are the
candidates for a plain class:

  scripts/list-interfaces.py [--candidates]
"""

import re
import sys
from pathlib import Path

ROOT = Path(__file__).resolve().parent.parent
SOURCE_SUFFIXES = {".h", ".cpp"}

CLASS_HEAD = re.compile(r"\b(?:class|struct)\s+(?:KAVLO_API\s+)?(\w+)\s*(?:final\s*)?:\s*([^{;]*)\{")
PURE_MEMBER = re.compile(r"\)\s*(?:const\s*)?(?:noexcept\s*)?=\s*0\s*;")
DISPATCH_BASES = {"IDispatch", "TDispatchBase", "IDispatchEx"}


def sources(folder):
    return [p for p in (ROOT / folder).rglob("*") if p.suffix in SOURCE_SUFFIXES]


def strip_comments(text):
    text = re.sub(r"/\*.*?\*/", "", text, flags=re.S)
    return re.sub(r"//[^\n]*", "", text)


def base_names(base_clause):
    names = []
    for part in base_clause.split(","):
        words = re.sub(r"<.*", "", part).replace("::", " ").split()
        if words:
            names.append(words[-1])
    return names


def class_body(text, start):
    depth = 0
    for index in range(start, len(text)):
        if text[index] == "{":
            depth += 1
        elif text[index] == "}":
            depth -= 1
            if depth == 0:
                return text[start:index]
    return text[start:]


def library_of(path):
    parts = path.relative_to(ROOT).parts
    if parts[0] == "Src":
        return parts[1]
    return "Tests/Install" if parts[:2] == ("Tests", "Install") else None


def published_headers():
    published = set()
    for cmake in (ROOT / "Src").glob("*/CMakeLists.txt"):
        text = cmake.read_text()
        for block in re.findall(r"PUBLISHED(.*?)\)", text, flags=re.S):
            for header in re.findall(r"[\w./]+\.h", block):
                published.add((cmake.parent / header).resolve())
    return published


def scan(files):
    """Yields (class name, base names, is interface, path) for each class with bases or pure members."""
    for path in files:
        text = strip_comments(path.read_text(errors="replace"))
        for match in CLASS_HEAD.finditer(text):
            body = class_body(text, match.end() - 1)
            name = match.group(1)
            interface = name[:1] == "I" and name[1:2].isupper() and bool(PURE_MEMBER.search(body))
            yield name, base_names(match.group(2)), interface, path
        for match in re.finditer(r"\bclass\s+(?:KAVLO_API\s+)?(I[A-Z]\w*)\s*\{", text):
            if PURE_MEMBER.search(class_body(text, match.end() - 1)):
                yield match.group(1), [], True, path


def main():
    src_classes = list(scan(sources("Src")))
    test_classes = list(scan(sources("Tests")))
    interfaces = {name: path for name, _, interface, path in src_classes if interface}
    bases = {}
    for name, names, _, _ in src_classes:
        bases.setdefault(name, set()).update(names)

    def dispatch(name, seen=()):
        if name in DISPATCH_BASES:
            return True
        return any(dispatch(base, seen + (name,)) for base in bases.get(name, ()) if base not in seen)

    described = set()
    for path in sources("Src"):
        described.update(re.findall(r"TClassBuilder<(\w+)>", path.read_text(errors="replace")))

    resolved = set()
    for path in sources("Src"):
        resolved.update(re.findall(r"(?:Resolve|RegisterType)\w*<(I\w+)", path.read_text(errors="replace")))

    published = published_headers()
    names_by_library = {}
    for path in sources("Src") + sources("Tests/Install"):
        library = library_of(path)
        words = set(re.findall(r"\b(I[A-Z]\w*)\b", path.read_text(errors="replace")))
        for word in words & interfaces.keys():
            names_by_library.setdefault(word, set()).add(library)

    rows = []
    for name, path in sorted(interfaces.items()):
        implementations = sorted({c for c, b, i, _ in src_classes if name in b and not i})
        extensions = sorted({c for c, b, i, _ in src_classes if name in b and i})
        doubles = sorted({c for c, b, _, _ in test_classes if name in b})
        visible = dispatch(name) or any(dispatch(c) or c in described for c in implementations)
        other_libraries = sorted(names_by_library.get(name, set()) - {library_of(path)})
        folders = {p.parent for c, _, i, p in src_classes if c in implementations and not i}
        seam = any(folder != path.parent for folder in folders)
        container = name in resolved
        rows.append((name, implementations, extensions, doubles, path.resolve() in published, visible, other_libraries,
                     seam, container, path.relative_to(ROOT)))

    candidates_only = "--candidates" in sys.argv[1:]
    for name, impls, exts, doubles, pub, visible, others, seam, container, path in rows:
        candidate = (len(impls) == 1 and not exts and not doubles and not pub and not visible and not others and
                     not seam and not container)
        if candidates_only and not candidate:
            continue
        print(f"{name}\timpl={len(impls)} {','.join(impls)}\text={len(exts)}\tdoubles={len(doubles)}"
              f"\tpublished={int(pub)}\tscript={int(visible)}\tlibs={','.join(others)}\tlayer-seam={int(seam)}"
              f"\tcontainer={int(container)}\t{path}")


if __name__ == "__main__":
    main()
