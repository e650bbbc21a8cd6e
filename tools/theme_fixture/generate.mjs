// Writes the reference colour values that the widget tests compare our own
// colour code against. Run by hand after `npm install` in this folder:
//   node generate.mjs > ../../tests/widgets/data/color_schemes.tsv
// The tests read only the written file; they never run node.
import {
  Hct,
  SchemeContent,
  SchemeExpressive,
  SchemeFidelity,
  SchemeFruitSalad,
  SchemeMonochrome,
  SchemeNeutral,
  SchemeRainbow,
  SchemeTonalSpot,
  SchemeVibrant,
} from '@material/material-color-utilities';

const seeds = [
  0xff03a9f4, // the default seed
  0xff795548, 0xffffff00, 0xffbbc9cc, 0xffabd397, 0xffd8c0c3, 0xff665390, // the offered choices
  0xff000000, 0xffffffff, 0xff808080, // no hue at all
  0xffff0000, 0xff00ff00, 0xff0000ff, // the corners of the cube
  0xff4285f4, 0xff6b6b00, // a common blue; a dark yellow-green that schemes steer away from
  0xffe0a080, 0xff123456, 0x80ff8800, // a skin tone; a dark blue; alpha that must be ignored
];

const variants = {
  tonalSpot: SchemeTonalSpot,
  fidelity: SchemeFidelity,
  monochrome: SchemeMonochrome,
  neutral: SchemeNeutral,
  vibrant: SchemeVibrant,
  expressive: SchemeExpressive,
  content: SchemeContent,
  rainbow: SchemeRainbow,
  fruitSalad: SchemeFruitSalad,
};

const roles = [
  'primary', 'onPrimary', 'primaryContainer', 'onPrimaryContainer',
  'primaryFixed', 'primaryFixedDim', 'onPrimaryFixed', 'onPrimaryFixedVariant',
  'secondary', 'onSecondary', 'secondaryContainer', 'onSecondaryContainer',
  'secondaryFixed', 'secondaryFixedDim', 'onSecondaryFixed', 'onSecondaryFixedVariant',
  'tertiary', 'onTertiary', 'tertiaryContainer', 'onTertiaryContainer',
  'tertiaryFixed', 'tertiaryFixedDim', 'onTertiaryFixed', 'onTertiaryFixedVariant',
  'error', 'onError', 'errorContainer', 'onErrorContainer',
  'surface', 'onSurface', 'surfaceDim', 'surfaceBright',
  'surfaceContainerLowest', 'surfaceContainerLow', 'surfaceContainer',
  'surfaceContainerHigh', 'surfaceContainerHighest', 'onSurfaceVariant',
  'outline', 'outlineVariant', 'shadow', 'scrim',
  'inverseSurface', 'inverseOnSurface', 'inversePrimary', 'surfaceTint',
];

const hex = (v) => (v >>> 0).toString(16).toUpperCase().padStart(8, '0');
const out = [];

// Schemes: seed, variant, brightness, then one ARGB value per role.
// Our scheme names one role as its widgets do.
const columnOf = (role) => (role === 'inverseOnSurface' ? 'onInverseSurface' : role);
out.push(['scheme', 'seed', 'variant', 'brightness', ...roles.map(columnOf)].join('\t'));
for (const seed of seeds) {
  for (const [name, Scheme] of Object.entries(variants)) {
    for (const dark of [false, true]) {
      const scheme = new Scheme(Hct.fromInt(seed), dark, 0.0);
      const row = ['scheme', hex(seed), name, dark ? 'dark' : 'light'];
      for (const role of roles) row.push(hex(scheme[role]));
      out.push(row.join('\t'));
    }
  }
}

// Colour space: an sRGB colour and its hue, chroma and tone.
const colours = [...seeds];
for (let r = 0; r <= 255; r += 51)
  for (let g = 0; g <= 255; g += 51)
    for (let b = 0; b <= 255; b += 51) colours.push((0xff000000 | (r << 16) | (g << 8) | b) >>> 0);
colours.push(0xff010203, 0xfffefdfc, 0xff7f7f80, 0xff00fffe);
out.push(['hct', 'argb', 'hue', 'chroma', 'tone'].join('\t'));
for (const argb of colours) {
  const hct = Hct.fromInt(argb);
  out.push(['hct', hex(argb), hct.hue.toPrecision(17), hct.chroma.toPrecision(17), hct.tone.toPrecision(17)].join('\t'));
}

// Solver: the sRGB colour closest to a requested hue, chroma and tone.
out.push(['solve', 'hue', 'chroma', 'tone', 'argb'].join('\t'));
for (let hue = 0; hue < 360; hue += 27.5)
  for (const chroma of [0, 4, 16, 36, 48, 80, 120, 200])
    for (const tone of [0, 1, 5, 10, 25, 40, 49.6, 50, 70, 90, 95, 99, 100]) {
      const argb = Hct.from(hue, chroma, tone).toInt();
      out.push(['solve', String(hue), String(chroma), String(tone), hex(argb)].join('\t'));
    }

process.stdout.write(out.join('\n') + '\n');
