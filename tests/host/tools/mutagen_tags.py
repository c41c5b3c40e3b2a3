#!/usr/bin/python3
"""Tags of test files, written and read with mutagen, a reader independent of TagLib.

  mutagen_tags.py write KIND PATH FRONT BACK   tags an audio file of KIND (flac, ogg,
      mp3v3, mp3v4, m4a) with the library fields of FIELDS and a front and a back cover
  mutagen_tags.py fields                       prints FIELDS as JSON
  mutagen_tags.py read PATH                    prints the file's tags as JSON:
      {"id3": "2.3" or "2.4" or null, "fields": {NAME: [values]}, "pictures": [...]}
      with the field names of Vorbis comments, as MusicBrainz Picard maps the frames
      and atoms of ID3v2 and MP4 to them
"""
import base64
import hashlib
import json
import sys

import mutagen
from mutagen import id3
from mutagen.flac import FLAC, Picture
from mutagen.mp4 import MP4, MP4Cover, MP4FreeForm
from mutagen.oggvorbis import OggVorbis

FIELDS = {
    'TITLE': ['Song'], 'ARTIST': ['A', 'B'], 'GENRE': ['Rock', 'Indie'], 'ALBUM': ['Alb'],
    'REPLAYGAIN_TRACK_GAIN': ['-7.50 dB'], 'REPLAYGAIN_TRACK_PEAK': ['0.500000'],
    'REPLAYGAIN_ALBUM_GAIN': ['-6.25 dB'], 'REPLAYGAIN_ALBUM_PEAK': ['0.600000'],
    'MUSICBRAINZ_TRACKID': ['0b5a4d7e-1c2f-4e8a-9d3b-6f7e8a9b0c1d'],
    'MUSICBRAINZ_ALBUMID': ['1c6b5e8f-2d3a-4f9b-8e4c-7a8f9b0c1d2e'],
    'LYRICS': ['la la la'], 'COMPILATION': ['1'], 'ISRC': ['GBAYE0000001'], 'LABEL': ['Lbl'],
    'BPM': ['120'], 'MY_FIELD': ['custom value'],
}

# ID3v2 text frames and MP4 atoms under their Vorbis comment names.
ID3_FRAMES = {
    'TIT2': 'TITLE', 'TPE1': 'ARTIST', 'TALB': 'ALBUM', 'TPE2': 'ALBUMARTIST', 'TCON': 'GENRE',
    'TDRC': 'DATE', 'TRCK': 'TRACKNUMBER', 'TPOS': 'DISCNUMBER', 'TCOM': 'COMPOSER', 'TBPM': 'BPM',
    'TCMP': 'COMPILATION', 'TSRC': 'ISRC', 'TPUB': 'LABEL', 'TMOO': 'MOOD', 'TENC': 'ENCODEDBY',
    'TSSE': 'ENCODING',
}
MP4_ATOMS = {
    '\xa9nam': 'TITLE', '\xa9ART': 'ARTIST', '\xa9alb': 'ALBUM', 'aART': 'ALBUMARTIST',
    '\xa9gen': 'GENRE', '\xa9day': 'DATE', '\xa9wrt': 'COMPOSER', '\xa9lyr': 'LYRICS',
    '\xa9cmt': 'COMMENT', '\xa9too': 'ENCODEDBY',
}
# Picard's TXXX descriptions and MP4 freeform names of the MusicBrainz fields.
MUSICBRAINZ = {
    'MusicBrainz Album Id': 'MUSICBRAINZ_ALBUMID', 'MusicBrainz Artist Id': 'MUSICBRAINZ_ARTISTID',
    'MusicBrainz Album Artist Id': 'MUSICBRAINZ_ALBUMARTISTID', 'MusicBrainz Track Id': 'MUSICBRAINZ_TRACKID',
    'MusicBrainz Release Group Id': 'MUSICBRAINZ_RELEASEGROUPID',
}
MB_TRACK_OWNER = 'http://musicbrainz.org'


def make_picture(data, kind, mime, desc):
    picture = Picture()
    picture.type, picture.mime, picture.desc, picture.data = kind, mime, desc, data
    return picture


def write(kind, path, front, back):
    pictures = [make_picture(front, 3, 'image/png', 'Front side'), make_picture(back, 4, 'image/jpeg', 'Back side')]
    if kind in ('flac', 'ogg'):
        f = FLAC(path) if kind == 'flac' else OggVorbis(path)
        f.delete()
        for name, values in FIELDS.items():
            f[name] = values
        if kind == 'flac':
            f.clear_pictures()
            for picture in pictures:
                f.add_picture(picture)
        else:
            f['METADATA_BLOCK_PICTURE'] = [base64.b64encode(p.write()).decode() for p in pictures]
        f.save()
    elif kind in ('mp3v3', 'mp3v4'):
        write_id3(path, pictures, 3 if kind == 'mp3v3' else 4)
    elif kind == 'm4a':
        write_mp4(path, front, back)
    else:
        sys.exit('unknown kind ' + kind)


def write_id3(path, pictures, version):
    tag = id3.ID3()
    frames = {name: frame for frame, name in ID3_FRAMES.items()}
    for name, values in FIELDS.items():
        if name in frames:
            tag.add(getattr(id3, frames[name])(encoding=3, text=values))
    for name in ('REPLAYGAIN_TRACK_GAIN', 'REPLAYGAIN_TRACK_PEAK', 'REPLAYGAIN_ALBUM_GAIN', 'REPLAYGAIN_ALBUM_PEAK',
                 'MY_FIELD'):
        tag.add(id3.TXXX(encoding=3, desc=name, text=FIELDS[name]))
    tag.add(id3.TXXX(encoding=3, desc='MusicBrainz Album Id', text=FIELDS['MUSICBRAINZ_ALBUMID']))
    tag.add(id3.UFID(owner=MB_TRACK_OWNER, data=FIELDS['MUSICBRAINZ_TRACKID'][0].encode()))
    tag.add(id3.USLT(encoding=3, lang='eng', desc='', text=FIELDS['LYRICS'][0]))
    for p in pictures:
        tag.add(id3.APIC(encoding=3, mime=p.mime, type=p.type, desc=p.desc, data=p.data))
    # ID3v2.3 with several values as ID3v2.4 has them, null-separated, as TagLib writes them.
    tag.save(path, v2_version=version, v23_sep=None)


def write_mp4(path, front, back):
    f = MP4(path)
    f.delete()
    f = MP4(path)
    atoms = {name: atom for atom, name in MP4_ATOMS.items()}
    for name, values in FIELDS.items():
        if name in atoms:
            f[atoms[name]] = values
    for name in ('REPLAYGAIN_TRACK_GAIN', 'REPLAYGAIN_TRACK_PEAK', 'REPLAYGAIN_ALBUM_GAIN', 'REPLAYGAIN_ALBUM_PEAK',
                 'MY_FIELD', 'ISRC', 'LABEL'):
        f['----:com.apple.iTunes:' + name] = [MP4FreeForm(v.encode()) for v in FIELDS[name]]
    f['----:com.apple.iTunes:MusicBrainz Track Id'] = [MP4FreeForm(FIELDS['MUSICBRAINZ_TRACKID'][0].encode())]
    f['----:com.apple.iTunes:MusicBrainz Album Id'] = [MP4FreeForm(FIELDS['MUSICBRAINZ_ALBUMID'][0].encode())]
    f['cpil'] = True
    f['tmpo'] = [120]
    f['covr'] = [MP4Cover(front, MP4Cover.FORMAT_PNG), MP4Cover(back, MP4Cover.FORMAT_JPEG)]
    f.save()


def picture_of(kind, mime, desc, data):
    return {'type': kind, 'mime': mime, 'description': desc, 'bytes': len(data),
            'sha1': hashlib.sha1(data).hexdigest()}


def read_vorbis(f, fields, pictures):
    for name, value in f.tags:
        if name.upper() == 'METADATA_BLOCK_PICTURE':
            p = Picture(base64.b64decode(value))
            pictures.append(picture_of(p.type, p.mime, p.desc, p.data))
        else:
            fields.setdefault(name.upper(), []).append(value)
    for p in getattr(f, 'pictures', []):
        pictures.append(picture_of(p.type, p.mime, p.desc, p.data))


def read_id3(tag, fields, pictures):
    for frame in tag.values():
        if frame.FrameID == 'APIC':
            pictures.append(picture_of(int(frame.type), frame.mime, frame.desc, frame.data))
        elif frame.FrameID == 'TXXX':
            fields.setdefault(MUSICBRAINZ.get(frame.desc, frame.desc.upper()), []).extend(frame.text)
        elif frame.FrameID == 'UFID' and frame.owner == MB_TRACK_OWNER:
            fields.setdefault('MUSICBRAINZ_TRACKID', []).append(frame.data.decode())
        elif frame.FrameID == 'USLT':
            fields.setdefault('LYRICS', []).append(frame.text)
        elif frame.FrameID == 'COMM':
            fields.setdefault('COMMENT', []).extend(frame.text)
        elif frame.FrameID == 'TCON':
            fields.setdefault('GENRE', []).extend(frame.genres)
        elif frame.FrameID in ID3_FRAMES:
            fields.setdefault(ID3_FRAMES[frame.FrameID], []).extend(str(t) for t in frame.text)
        else:
            fields.setdefault('ID3:' + frame.HashKey, []).append(repr(frame))


def read_mp4(tag, fields, pictures):
    for key, values in tag.items():
        if key == 'covr':
            for cover in values:
                mime = 'image/png' if cover.imageformat == MP4Cover.FORMAT_PNG else 'image/jpeg'
                pictures.append(picture_of(None, mime, '', bytes(cover)))
        elif key.startswith('----:com.apple.iTunes:'):
            name = key[len('----:com.apple.iTunes:'):]
            fields.setdefault(MUSICBRAINZ.get(name, name.upper()), []).extend(bytes(v).decode() for v in values)
        elif key.startswith('----:'):
            fields.setdefault(key, []).extend(bytes(v).decode() for v in values)
        elif key == 'cpil':
            fields['COMPILATION'] = ['1' if values else '0']
        elif key == 'tmpo':
            fields['BPM'] = [str(v) for v in values]
        elif key in ('trkn', 'disk'):
            number, total = values[0]
            name = 'TRACKNUMBER' if key == 'trkn' else 'DISCNUMBER'
            fields[name] = [str(number) + ('/' + str(total) if total else '')]
        else:
            fields.setdefault(MP4_ATOMS.get(key, key), []).extend(str(v) for v in values)


def read(path):
    f = mutagen.File(path)
    fields, pictures, version = {}, [], None
    if isinstance(f.tags, id3.ID3):
        version = '2.%d' % f.tags.version[1]
        read_id3(f.tags, fields, pictures)
    elif isinstance(f, MP4):
        read_mp4(f.tags or {}, fields, pictures)
    elif f.tags is not None:
        read_vorbis(f, fields, pictures)
    print(json.dumps({'id3': version, 'fields': fields, 'pictures': pictures}))


if __name__ == '__main__':
    if sys.argv[1] == 'write':
        write(sys.argv[2], sys.argv[3], open(sys.argv[4], 'rb').read(), open(sys.argv[5], 'rb').read())
    elif sys.argv[1] == 'read':
        read(sys.argv[2])
    elif sys.argv[1] == 'fields':
        print(json.dumps(FIELDS))
