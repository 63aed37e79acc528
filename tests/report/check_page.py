#!/usr/bin/env python3
"""Checks an HTML page the way a browser shows it.

check_page.py PAGE [DOM] [PNG]
PAGE is parsed with html5lib (an HTML5 parser) in strict mode; DOM, the document as a browser
dumped it after loading PAGE, is parsed leniently; PNG, the browser's screenshot, is decoded.
Prints
  parse ok | parse error MESSAGE
  external COUNT               references to anything outside the file (src, href, srcset,
                               url(...), http:// or https:// anywhere in the text)
  page maprow N copy C trace K elements of those classes in PAGE (trace: class chain-trace)
  dom maprow N copy C trace K  the same in DOM
  size WIDTH HEIGHT            of PNG
  inked COUNT                  pixels of PNG that are not white
  colours COUNT                distinct colours of PNG
Exit status 2 when html5lib is missing.
"""
import os
import re
import sys

sys.path.insert(0, os.path.dirname(os.path.abspath(__file__)))
from render_svg import read_png  # noqa: E402

try:
    import html5lib
except ImportError:
    print('html5lib is missing (apt-get install python3-html5lib)')
    sys.exit(2)

REFERENCE_ATTRIBUTES = {'src', 'href', 'srcset', 'action', 'poster', 'data', 'background'}


def local(name):
    return name.split('}')[-1]


def counts(tree):
    found = {'maprow': 0, 'copy': 0, 'chain-trace': 0}
    external = 0
    for element in tree.iter():
        if not isinstance(element.tag, str):
            continue
        for name, value in element.attrib.items():
            if local(name) in REFERENCE_ATTRIBUTES:
                external += 1
            if local(name) == 'class':
                for word in value.split():
                    if word in found:
                        found[word] += 1
        if local(element.tag) == 'style' and element.text and 'url(' in element.text:
            external += 1
    return found, external


def main():
    page = open(sys.argv[1], 'rb').read()
    try:
        tree = html5lib.HTMLParser(strict=True).parse(page)
        print('parse ok')
    except Exception as error:  # html5lib raises ParseError in strict mode
        print('parse error %s' % str(error).replace('\n', ' '))
        tree = html5lib.parse(page)
    found, external = counts(tree)
    text = page.decode('utf-8', 'replace')
    external += len(re.findall(r'https?://', text)) + len(re.findall(r'url\(', text))
    print('external %d' % external)
    print('page maprow %d copy %d trace %d' % (found['maprow'], found['copy'], found['chain-trace']))
    if len(sys.argv) > 2:
        dom, _ = counts(html5lib.parse(open(sys.argv[2], 'rb').read()))
        print('dom maprow %d copy %d trace %d' % (dom['maprow'], dom['copy'], dom['chain-trace']))
    if len(sys.argv) > 3:
        width, height, bpp, rows = read_png(sys.argv[3])
        inked, colours = 0, set()
        for row in rows:
            for x in range(0, width * bpp, bpp):
                pixel = row[x:x + 3]
                colours.add(pixel)
                if min(pixel) < 250:
                    inked += 1
        print('size %d %d' % (width, height))
        print('inked %d' % inked)
        print('colours %d' % len(colours))
    return 0


if __name__ == '__main__':
    sys.exit(main())
