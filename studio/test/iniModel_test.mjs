// scene.ini as the page edits it: what the user wrote and the page did not
// touch comes back as written; edits land where the packer reads them.
import { test } from 'node:test';
import assert from 'node:assert/strict';
import { IniModel } from '../src/iniModel.js';

const kHandWritten = `\uFEFF; my lake
[Scene]
Title=Lake
Picture=lake.png

; the lake itself
[wave0]
amplitude=4
Custom=kept

[Obj0]
ObjType=IMG
File=a.bmp

[Obj1]
ObjType=GIF
File=b.gif

[Obj2]
ObjType=IMG
File=c.bmp
`;

test('a file the page did not change comes back as written, less its byte-order mark', () => {
  assert.equal(new IniModel(kHandWritten).toString(), kHandWritten.slice(1));
  assert.equal(new IniModel('[Scene]\r\nPicture=a.png\r\n').toString(), '[Scene]\nPicture=a.png\n');
});

test('keys are found and set whatever their letter case, in place', () => {
  const ini = new IniModel(kHandWritten);
  assert.equal(ini.number('Wave0', 'Amplitude', 6), 4);
  ini.set('WAVE0', 'AMPLITUDE', 9);
  ini.set('Wave0', 'Period', 180);
  ini.set('Weather', 'Kind', 'snow');
  ini.remove('Scene', 'title');
  const text = ini.toString();
  assert.match(text, /; the lake itself\n\[wave0\]\namplitude=9\nCustom=kept\nPeriod=180\n\n\[Obj0\]/);
  assert.match(text, /\n\[Weather\]\nKind=snow\n$/);
  assert.doesNotMatch(text, /Title=/);
});

test('numbers are read as the packer reads them', () => {
  const ini = new IniModel('[Obj0]\nA=$1F\nB=0x10\nC=-3\nD=+4\nE=1.5\nF=\n');
  const read = ['A', 'B', 'C', 'D', 'E', 'F', 'G'].map((key) => ini.number('Obj0', key, 'default'));
  assert.deepEqual(read, [31, 16, -3, 4, 'default', 'default', 'default']);
});

test('removing a numbered section closes the gap', () => {
  const ini = new IniModel(kHandWritten);
  ini.removeNumbered('Obj', 1);
  assert.equal(ini.count('Obj'), 2);
  assert.equal(ini.get('Obj1', 'File'), 'c.bmp');
  assert.ok(!ini.names('b.gif') && ini.names('C.BMP'));
});
