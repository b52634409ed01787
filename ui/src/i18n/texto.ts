// A text a routine outside a screen decides (a reason, a warning) but a person reads:
// the catalogue key and the values of its placeholders, put into words by the screen
// in the chosen language.
export interface TextoCatalogo {
  clave: string;
  valores?: Record<string, string | number>;
}
