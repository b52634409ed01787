// What a person reads for a WhatsApp contact that has no name: its phone number as
// the international number it is ("+50688776655"), never the WhatsApp id it came
// with ("50688776655@s.whatsapp.net"). Ids that hold no phone number (groups, hidden
// numbers) answer null, and the screen says so in words of the catalogue.

/** The phone number of a personal WhatsApp id, or null. */
export function numero_de_jid(jid: string): string | null {
  const m = /^(\d{5,20})(?::\d+)?@(?:s\.whatsapp\.net|c\.us)$/.exec(jid.trim());
  return m ? `+${m[1]}` : null;
}

/** The contact as its row and header title it: its name, else its number, else `sinNumero`. */
export function titulo_contacto(nombre: string | null, jid: string, sinNumero: string): string {
  return nombre?.trim() || numero_de_jid(jid) || sinNumero;
}
