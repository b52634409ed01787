// Customers who write in a script of their own, for the window runs that check that
// what a customer wrote is laid out in its direction: a name and a message in Arabic,
// in Hebrew and in a Latin script, each with digits and punctuation at their ends and
// inside.
#pragma once

namespace e2e {

// A customer, the conversation she opened and what she wrote: a name and a message in
// her own script, each with digits and punctuation at their ends and inside.
struct Cliente {
  const char* clave;     // the test's name for her, in the screenshots' names too
  const char* nombre;
  const char* mensaje;
  const char* numero;    // a number inside the message, read left to right in any script
  bool derecha_a_izquierda;
};

inline constexpr Cliente kClientes[] = {
    {"arabe", "مخبز النور 24 ساعة", "مرحبا، هل لديكم 3 أرغفة اليوم؟ السعر 1500 كولون!", "1500", true},
    {"hebreo", "דנה לוי (2)", "שלום, יש לכם 2 כיכרות? אגיע ב-18:30!", "18:30", true},
    {"latino", "Lucía Méndez", "Hola, ¿tienen 2 panes integrales? Llego a las 18:30.", "18:30", false},
};
// The agent's automatic answer to the Arabic message, in Arabic too.
inline constexpr const char* kRespuestaArabe = "شكرا! نعم، لدينا 3 أرغفة حتى الساعة 18:00.";

}  // namespace e2e
