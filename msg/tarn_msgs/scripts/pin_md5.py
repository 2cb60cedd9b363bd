#!/usr/bin/env python3
"""Give the generated code of the tarn_msgs top-level types the MD5 sums of the
publishing nodes.

The nodes of the vehicle that publish these types build them from their own
definition files, which differ from ours in ways that do not touch the byte
form (ours hold only the fields the displays read). roscpp and rospy compare
MD5 sums when they connect, so our subscribers have to announce the publishers'
sums. This script rewrites the sums in the code that gencpp and genpy produced
from our files; it runs after every generation and rewrites a file only when a
sum in it differs, so a repeated build leaves the files (and their times)
untouched.

Usage: pin_md5.py cpp <include dir of tarn_msgs>
       pin_md5.py py  <msg module dir of tarn_msgs>
"""
import os
import re
import sys

PINNED = {
    'ImageFreespace': '0251e815489ce108cdc75120e38136d2',
    'SemanticSegmentation': 'a13d3c64672d7e36aa2bc492828cd6fa',
    'StereoFreespace': '19308269f1701845e5fb79d528ab9108',
    'StereoTrafficLightArray': '7db0c97a1ccefa8361f413a685df9726',
}


def pin_cpp(text, name, md5):
    """Rewrite value(), static_value1 and static_value2 of the MD5Sum trait."""
    start = text.find('struct MD5Sum< ::tarn_msgs::%s_<ContainerAllocator> >' % name)
    if start < 0:
        raise ValueError('no MD5Sum trait for %s' % name)
    end = text.find('};', start)
    block = text[start:end]
    new, n1 = re.subn(r'return "[0-9a-f]{32}";', 'return "%s";' % md5, block)
    new, n2 = re.subn(r'(static_value1 = 0x)[0-9a-f]{16}(ULL)', r'\g<1>%s\g<2>' % md5[:16], new)
    new, n3 = re.subn(r'(static_value2 = 0x)[0-9a-f]{16}(ULL)', r'\g<1>%s\g<2>' % md5[16:], new)
    if (n1, n2, n3) != (1, 1, 1):
        raise ValueError('unexpected MD5Sum trait layout for %s' % name)
    return text[:start] + new + text[end:]


def pin_py(text, name, md5):
    new, n = re.subn(r'^(\s*_md5sum = )"[0-9a-f]{32}"$', r'\g<1>"%s"' % md5, text, flags=re.M)
    if n != 1:
        raise ValueError('unexpected _md5sum layout for %s' % name)
    return new


def main(argv):
    if len(argv) != 3 or argv[1] not in ('cpp', 'py'):
        sys.stderr.write(__doc__)
        return 2
    mode, directory = argv[1], argv[2]
    for name, md5 in sorted(PINNED.items()):
        path = os.path.join(directory, ('%s.h' if mode == 'cpp' else '_%s.py') % name)
        with open(path) as f:
            text = f.read()
        new = (pin_cpp if mode == 'cpp' else pin_py)(text, name, md5)
        if new != text:
            tmp = path + '.pin'
            with open(tmp, 'w') as f:
                f.write(new)
            os.replace(tmp, path)
    return 0


if __name__ == '__main__':
    sys.exit(main(sys.argv))
