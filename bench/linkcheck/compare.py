#!/usr/bin/env python3
"""Counts of bench/linkcheck/run.sh: ours (the editor's rule and --all-tags)
against linkchecker, with every difference put in its class."""
import collections
import csv
import os
import re
import statistics
import sys
import urllib.parse

pages, work = sys.argv[1], sys.argv[2]
scheme = re.compile(r'^[A-Z][A-Z0-9+.-]+:')


def median(name):
    with open(os.path.join(work, name)) as f:
        return statistics.median(float(x) for x in f if x.strip())


def ours(name):
    out = []
    with open(os.path.join(work, name), encoding='utf-8', errors='replace') as f:
        for line in f:
            page, _, address = line.rstrip('\n').partition('\t')
            out.append((page, address))
    return out


listings = {}


def exists(path):
    """A file at path, letter case ignored as the program's lookup does."""
    folder = '/'
    for part in os.path.normpath(path).split('/')[1:]:
        if folder not in listings:
            try:
                listings[folder] = {e.lower(): e for e in sorted(os.listdir(folder), reverse=True)}
            except OSError:
                return False
        entry = listings[folder].get(part.lower())
        if entry is None:
            return False
        folder = os.path.join(folder, entry)
    return os.path.isfile(folder)


def target(page, address, decode=False):
    path = address.split('#')[0].lstrip('/')
    if decode:
        path = urllib.parse.unquote(path)
    return os.path.normpath(os.path.join(os.path.dirname(page), path)).lower()


def kind(page, address):
    if scheme.match(address):
        return 'scheme (web, mail; the rule reports them)'
    if '#' in address:
        return 'anchor missing (--all-tags only)'
    if '%' in address:
        if exists(target(page, address, True)):
            return 'percent-escaped, the file exists (looked up literally)'
        return 'percent-escaped, missing even decoded'
    if '?' in address:
        return 'query part (looked up literally)'
    return 'file missing'


html_pages = sum(1 for root, _, files in os.walk(pages) for n in files if n.lower().endswith(('.htm', '.html')))
default, all_tags = ours('ours-default.txt'), ours('ours-all-tags.txt')

rows = []
with open(os.path.join(work, 'linkchecker.csv'), newline='', encoding='utf-8', errors='replace') as f:
    rows = list(csv.DictReader((l for l in f if not l.startswith('#')), delimiter=';'))
checked = [r for r in rows if r['result'] not in ('filtered',) and 'ignored' not in r['result']]
filtered = [r for r in rows if r['result'] == 'filtered' or 'ignored' in r['result']]
invalid = [r for r in rows if r['valid'] == 'False']
lc_pages = sum(1 for r in checked if r['url'].lower().endswith(('.htm', '.html')) and r['valid'] == 'True')
lc_missing = {os.path.normpath(urllib.parse.unquote(urllib.parse.urlparse(r['url']).path)).lower() for r in invalid
              if r['url'].startswith('file:')}

print('Link check over %s (%d pages)' % (pages, html_pages))
print()
print('%-34s %10s %10s %12s' % ('', 'ours', '--all-tags', 'linkchecker'))
print('%-34s %10.2f %10.2f %12.2f' % ('time (s, median of 3 / one run)', median('ours-default.times'),
                                       median('ours-all-tags.times'), median('linkchecker.times')))
print('%-34s %10d %10d %12d' % ('pages tested', html_pages, html_pages, lc_pages))
print('%-34s %10d %10d %12s' % ('faulty links (occurrences)', len(default), len(all_tags), '-'))
print('%-34s %10s %10s %12d' % ('URLs checked (each once)', '-', '-', len(checked)))
print('%-34s %10s %10s %12d' % ('URLs left unchecked (external)', '-', '-', len(filtered)))
print('%-34s %10s %10s %12d' % ('invalid URLs', '-', '-', len(invalid)))
print()
for name, found in (('ours', default), ('--all-tags', all_tags)):
    print('%s by kind:' % name)
    for k, n in collections.Counter(kind(p, a) for p, a in found).most_common():
        print('  %6d  %s' % (n, k))
print()
ours_missing = {target(p, a) for p, a in all_tags if kind(p, a) == 'file missing'}
ours_missing |= {target(p, a, True) for p, a in all_tags if kind(p, a).endswith('missing even decoded')}
print('missing files, unique targets: --all-tags %d, linkchecker %d, both %d' %
      (len(ours_missing), len(lc_missing), len(ours_missing & lc_missing)))
# What only linkchecker finds, by the kind of page that links there.
only = collections.Counter()
for r in invalid:
    path = os.path.normpath(urllib.parse.unquote(urllib.parse.urlparse(r['url']).path)).lower()
    if path not in ours_missing:
        parent = os.path.splitext(urllib.parse.urlparse(r['parentname']).path)[1].lower() or '(none)'
        only['linked from a %s file%s' % (parent, ', with a query part' if '?' in r['urlname'] else '')] += 1
for what, n in only.most_common():
    print('  only linkchecker: %4d  %s' % (n, what))
for path in sorted(ours_missing - lc_missing):
    print('  only ours: %s' % path)
