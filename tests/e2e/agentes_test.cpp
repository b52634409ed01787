// The agent administration in the real window: the agents list, the agent frame with
// its sections and the General section; what the user does there is in the database
// after the program is closed and opened again.
#include <gtest/gtest.h>

#include "herramientas/requisitos.h"
#include "pasos.h"

namespace {

using e2e::Json;
using namespace std::chrono_literals;

// Runs a SELECT through the window's own database command and returns the rows as a JSON array of
// objects keyed by column alias. Row order counts when two such arrays are compared, so a query
// that can return several rows needs an ORDER BY for a stable result.
Json consultar(e2e::Sesion& s, const std::string& sql, Json params = Json::array()) {
  return s.invocar("lunvare_db_select", {{"sql", sql}, {"params", std::move(params)}});
}

// The test hook of the live row whose name field holds `nombre`.
std::string fila_de(e2e::Sesion& s, const std::string& nombre) {
  // The name is the current value of an input, which a CSS attribute selector does not follow
  // after typing, so every field is compared in script. The enclosing list item "agente-<id>" then
  // gives "<id>", the part that "duplicar-", "eliminar-" and "nombre-" hooks are built from. With
  // equal names the first row wins.
  auto r = s.ejecutar(
      "const c = [...document.querySelectorAll('.agente-nombre-campo')].find((c) => c.value === arguments[0]);"
      "return c ? c.closest('li').dataset.testid.replace('agente-', '') : '';",
      Json::array({nombre}));
  // No matching row, a failed script and a non-string result all come back as an empty string, so
  // a caller that needs the row has to check for it.
  return r && r->is_string() ? r->get<std::string>() : "";
}

// The steps build on each other: the agent created and renamed here receives all the later edits,
// and the queries after the restart expect the exact texts typed before it.
TEST(AdministracionAgentes, LaListaElMarcoYGeneralEnLaVentanaYLoHechoSigueTrasReiniciar) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  {
    // This reference lives only inside the block, so nothing after the restart can use a session
    // taken before it; it is fetched again from the program afterwards.
    auto& s = programa->sesion();
    // An agent with instructions, as the activation leaves it: the working areas open.
    ASSERT_TRUE(e2e::crear_agente(
        s, {.id = "2f1c0d8e-4b7a-4e21-9a3f-8c5d6e7f8091", .nombre = "Servicio al cliente", .instrucciones = "Vendemos pan."},
        error))
        << error;
    ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
    // The tabs carry data-cerrada="si" while the working areas are closed; the frame is opened
    // only once no element has it.
    ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');")) << s.ultimo_error();
    ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
    EXPECT_EQ(s.texto("[data-testid='marco-agente-nombre']"), "Servicio al cliente");
    // The starting count, which the deletion further down has to turn into "Papelera (1)".
    EXPECT_EQ(s.texto("[data-testid='agentes-papelera']"), "Papelera (0)");
    CAPTURAR(s, "agentes-01-lista-y-marco");

    // A new agent from the form, then renamed in its row.
    ASSERT_TRUE(s.pulsar("[data-testid='agentes-nuevo']")) << s.ultimo_error();
    // The spaces around the name are deliberate: the wait after creating compares with "Atención"
    // exactly, so it passes only if the name was trimmed.
    ASSERT_TRUE(s.teclear("[data-testid='agente-nuevo-nombre']", "  Atención  ")) << s.ultimo_error();
    CAPTURAR(s, "agentes-02-nuevo-agente");
    ASSERT_TRUE(s.pulsar("[data-testid='agente-nuevo-crear']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.agente-nombre-campo')].some((c) => c.value === 'Atención');"))
        << s.ultimo_error();
    // Looked up before the rename, because the search goes by name. The id does not change with
    // the name and serves for the row's other buttons.
    const std::string id = fila_de(s, "Atención");
    ASSERT_FALSE(id.empty());
    const std::string campo = "[data-testid='nombre-" + id + "']";
    // The keys are added to what the field already holds, so "Atención" plus " y ventas" gives
    // "Atención y ventas"; the leading space is part of the text.
    ASSERT_TRUE(s.teclear(campo, " y ventas\xEE\x80\x87")) << s.ultimo_error();  // U+E007 Enter leaves the field
    // The renamed agent sorts before "Servicio al cliente", so the frame belongs to it. Waiting
    // for the frame's heading, not just the row, makes sure the General section opened next is
    // this agent's.
    ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"marco-agente-nombre\"]')?.textContent === 'Atención y ventas';"))
        << s.ultimo_error();

    // Its General section: instructions saved while typing, the hand-over tab.
    ASSERT_TRUE(s.pulsar("[data-testid='seccion-general-cabecera']")) << s.ultimo_error();
    ASSERT_TRUE(s.teclear("[data-testid='instrucciones-texto']", "Atendé con calma y ofrecé el pan del día.")) << s.ultimo_error();
    // There is no save button for the instructions, so this status text is the only sign that they
    // were stored before the test moves on.
    ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"instrucciones-estado\"]')?.textContent === '✓ Guardado';"))
        << s.ultimo_error();
    CAPTURAR(s, "agentes-03-general");

    // Two persona blocks, the second of another kind, then moved above the first.
    ASSERT_TRUE(s.teclear("[data-testid='bloque-texto']", "Los domingos abrimos de 9 a 13.")) << s.ultimo_error();
    ASSERT_TRUE(s.pulsar("[data-testid='bloque-agregar']")) << s.ultimo_error();
    // Both blocks are typed into the same text field. Waiting for the first to be listed keeps the
    // second text from being typed before the first has been added.
    ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.bloque').length === 1;")) << s.ultimo_error();
    // The default kind, «Instrucción», taken back key by key (U+E003 Backspace), then "faq":
    // stored under its code, shown by its name.
    std::string borrar;
    // "Instrucción" has 11 characters, though 12 bytes in UTF-8 because of the "ó"; a Backspace
    // removes a character, so the loop counts characters.
    for (int i = 0; i < 11; ++i) borrar += "\xEE\x80\x83";
    ASSERT_TRUE(s.teclear("[data-testid='bloque-tipo']", borrar + "faq")) << s.ultimo_error();
    ASSERT_TRUE(s.teclear("[data-testid='bloque-texto']", "¿Hacen envíos? Sí, dentro de la ciudad.")) << s.ultimo_error();
    ASSERT_TRUE(s.pulsar("[data-testid='bloque-agregar']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.bloque').length === 2;")) << s.ultimo_error();
    ASSERT_TRUE(s.pulsar(".bloque:last-child [data-testid^='bloque-subir-']")) << s.ultimo_error();
    // querySelector returns the first match in document order, so this badge is the one of the top
    // block: it reads "Pregunta frecuente" only once the second block has moved above the first.
    ASSERT_TRUE(s.esperar_que("return document.querySelector('.bloque .insignia')?.textContent === 'Pregunta frecuente';"))
        << s.ultimo_error();
    CAPTURAR(s, "agentes-03b-persona");

    // The canvas: blocks dropped with the palette's drag data (a drop of plain text
    // adds nothing), linked output to input, one labelled.
    auto soltados = s.ejecutar(
        "const t = document.querySelector('[data-testid=\"lienzo-tablero\"]'); t.scrollIntoView();"
        "const r = t.getBoundingClientRect();"
        "for (const [tipo, dato, x, y] of arguments[0]) { const dt = new DataTransfer(); dt.setData(tipo, dato);"
        "  t.dispatchEvent(new DragEvent('drop', { bubbles: true, cancelable: true, dataTransfer: dt, clientX: r.left + x, clientY: r.top + y })); }"
        "return [...t.querySelectorAll('.lienzo-nodo')].map((n) => n.dataset.testid.replace('nodo-', ''));",
        Json::array({Json::array({Json::array({"application/reactflow", "TriggerBlock", 40, 40}), Json::array({"text/plain", "TaskBlock", 60, 200}),
                                  Json::array({"application/reactflow", "ConditionalBlock", 260, 120}),
                                  Json::array({"application/reactflow", "GoalBlock", 560, 60}),
                                  Json::array({"application/reactflow", "DelayBlock", 560, 240})})}));
    // Five drops but four nodes, since the text/plain one is ignored. The ids follow the drop
    // order without a gap: 0 trigger, 1 conditional, 2 goal, 3 delay.
    ASSERT_TRUE(soltados && soltados->size() == 4) << s.ultimo_error() << (soltados ? soltados->dump() : "");
    const auto nodo = [&](int i) { return (*soltados)[i].get<std::string>(); };
    // An output hook ends in its branch name, which is empty for the trigger, hence the trailing
    // dash. The last pair repeats the one before it on purpose: linking the same output and input
    // twice must not add a second edge.
    const std::pair<std::string, std::string> enlaces[] = {
        {"salida-" + nodo(0) + "-", "entrada-" + nodo(1)},
        {"salida-" + nodo(1) + "-yes", "entrada-" + nodo(2)},
        {"salida-" + nodo(1) + "-no", "entrada-" + nodo(3)},
        {"salida-" + nodo(1) + "-no", "entrada-" + nodo(3)},
    };
    // A link takes two clicks, the output first and then the input, so the pairs cannot be clicked
    // in another order.
    for (const auto& [salida, entrada] : enlaces) {
      ASSERT_TRUE(s.pulsar("[data-testid='" + salida + "']")) << s.ultimo_error();
      ASSERT_TRUE(s.pulsar("[data-testid='" + entrada + "']")) << s.ultimo_error();
    }
    // Clicking a node's title selects it, and the fields typed into next edit the selected node.
    // The delay is selected for its minutes, then the conditional for its label.
    ASSERT_TRUE(s.pulsar("[data-testid='nodo-" + nodo(3) + "'] strong")) << s.ultimo_error();
    // Backspace removes the last digit and "5" is added, giving the 15 minutes checked after the
    // restart. The literal is split in two because a hex escape takes every hex digit that
    // follows: joined, \x83 and 5 would read as \x835.
    ASSERT_TRUE(s.teclear("[data-testid='lienzo-minutos']", "\xEE\x80\x83" "5")) << s.ultimo_error();
    ASSERT_TRUE(s.pulsar("[data-testid='nodo-" + nodo(1) + "'] strong")) << s.ultimo_error();
    ASSERT_TRUE(s.teclear("[data-testid='lienzo-etiqueta']", "¿Pidió envío?")) << s.ultimo_error();
    // Four pairs were clicked but three arrows are expected, as the repeated one adds nothing.
    ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.lienzo-flechas line[data-arista]').length === 3;")) << s.ultimo_error();
    // The canvas also saves by itself, so its status is awaited before leaving for another tab.
    ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"lienzo-estado\"]')?.textContent === '✓ Guardado';"))
        << s.ultimo_error();
    CAPTURAR(s, "agentes-03c-lienzo");
    ASSERT_TRUE(s.pulsar("[data-testid='journey-pestana-traspaso']")) << s.ultimo_error();
    ASSERT_TRUE(s.teclear("[data-testid='traspaso-texto']", "Ya te atiende una persona.")) << s.ultimo_error();
    // Unlike the instructions and the canvas, the hand-over text is stored through a button of its
    // own.
    ASSERT_TRUE(s.pulsar("[data-testid='traspaso-guardar']")) << s.ultimo_error();
    ASSERT_TRUE(s.pulsar("[data-testid='journey-pestana-seguimiento']")) << s.ultimo_error();
    ASSERT_TRUE(s.pulsar("[data-testid='seguimiento-activo']")) << s.ultimo_error();
    CAPTURAR(s, "agentes-04-seguimiento");

    // A copy to the trash, through the question.
    ASSERT_TRUE(s.pulsar("[data-testid='duplicar-" + id + "']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.agente-nombre-campo')].some((c) => c.value === 'Atención y ventas (copia)');"))
        << s.ultimo_error();
    // The copy has an id of its own, needed to press its delete button and not the original's.
    const std::string copia = fila_de(s, "Atención y ventas (copia)");
    ASSERT_TRUE(s.pulsar("[data-testid='eliminar-" + copia + "']")) << s.ultimo_error();
    // The message is read while the question is still open; the deletion goes ahead only with the
    // confirmation pressed below.
    EXPECT_EQ(s.texto("[data-testid='confirmacion'] .confirmacion-mensaje"),
              "Se va a eliminar «Atención y ventas (copia)». Queda en la papelera con sus conversaciones y documentos; se puede restaurar.");
    CAPTURAR(s, "agentes-05-confirmar-eliminar");
    ASSERT_TRUE(s.pulsar("[data-testid='confirmacion-si']")) << s.ultimo_error();
    ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"agentes-papelera\"]')?.textContent === 'Papelera (1)';"))
        << s.ultimo_error();
    ASSERT_TRUE(s.pulsar("[data-testid='agentes-papelera']")) << s.ultimo_error();
    // In the trash the same id appears under the "papelera-" prefix, which shows that the listed
    // agent is the copy and not the original.
    ASSERT_TRUE(s.esperar("[data-testid='papelera-" + copia + "']")) << s.ultimo_error();
    CAPTURAR(s, "agentes-06-papelera");
  }

  // Closed and opened again: everything done in the window is stored.
  ASSERT_TRUE(programa->reiniciar(error)) << error;
  auto& s = programa->sesion();
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  // The copy also sorts before "Servicio al cliente", but it is in the trash; the frame comes back
  // on the original.
  EXPECT_EQ(s.texto("[data-testid='marco-agente-nombre']"), "Atención y ventas");
  // The query does not filter on deleted_at, so the trashed copy is listed too. It keeps is_active
  // at 1: being in the trash and being paused are separate states. The deletion time differs on
  // every run, so it is reduced to 0 or 1.
  EXPECT_EQ(consultar(s, "SELECT name, context, cli, is_active, deleted_at IS NOT NULL AS en_papelera FROM lunvare_agentes ORDER BY name"),
            Json::parse(R"j([
      {"name":"Atención y ventas","context":"Atendé con calma y ofrecé el pan del día.","cli":"claude","is_active":1,"en_papelera":0},
      {"name":"Atención y ventas (copia)","context":"Atendé con calma y ofrecé el pan del día.","cli":"claude","is_active":1,"en_papelera":1},
      {"name":"Servicio al cliente","context":"Vendemos pan.","cli":"claude","is_active":1,"en_papelera":0}])j"));
  // The join covers all agents, so the single expected row also says that neither the copy nor
  // "Servicio al cliente" has a configuration row. The pronoun is never touched in this test and
  // shows its default.
  EXPECT_EQ(consultar(s, "SELECT a.name, c.send_to_human_message, c.pronoun_type FROM lunvare_agente_config c JOIN lunvare_agentes a ON a.id = c.agente_id"),
            Json::parse(R"([{"name":"Atención y ventas","send_to_human_message":"Ya te atiende una persona.","pronoun_type":"tú"}])"));
  // Filtering by the exact name leaves the copy out. Moving the block up renumbered both: the
  // question added second has priority 0, the instruction added first has 1.
  EXPECT_EQ(consultar(s, "SELECT p.kind, p.content, p.priority, p.is_active FROM lunvare_persona p JOIN lunvare_agentes a ON a.id = p.agente_id "
                         "WHERE a.name = 'Atención y ventas' ORDER BY p.priority"),
            Json::parse(R"([{"kind":"faq","content":"¿Hacen envíos? Sí, dentro de la ciudad.","priority":0,"is_active":1},
      {"kind":"instruction","content":"Los domingos abrimos de 9 a 13.","priority":1,"is_active":1}])"));
  auto lienzo = consultar(s, "SELECT c.nodes, c.edges, c.viewport FROM lunvare_agente_canvas c JOIN lunvare_agentes a ON a.id = c.agente_id "
                             "WHERE a.name = 'Atención y ventas'");
  // Checked with ASSERT because the lines below index the first row, which must exist.
  ASSERT_EQ(lienzo.size(), 1u) << lienzo.dump();
  // The canvas columns hold JSON as text, so each one is parsed a second time after the query
  // result.
  Json nodos = Json::parse(lienzo[0]["nodes"].get<std::string>());
  Json tipos = Json::array();
  // Only the type and the form data are kept, as a pair such as ["GoalBlock", {...}]. The node ids
  // are left out because the test learns them from the page and cannot write them in the expected
  // value.
  for (const auto& n : nodos) tipos.push_back({n["type"], n["data"]["formData"]});
  EXPECT_EQ(tipos, Json::parse(R"([["TriggerBlock",{"type":"trigger","label":""}],
      ["ConditionalBlock",{"type":"conditional","label":"¿Pidió envío?","branches":{"yes":"","no":""}}],
      ["GoalBlock",{"type":"goal","label":""}],["DelayBlock",{"type":"delay","label":"","delayMinutes":15}]])"));
  // Edges come in the order they were linked. The trigger's output has no branch, so its handle is
  // null, while the conditional's two carry "yes" and "no".
  Json ramas = Json::array();
  for (const auto& e : Json::parse(lienzo[0]["edges"].get<std::string>())) ramas.push_back(e["sourceHandle"]);
  EXPECT_EQ(ramas, Json::parse(R"([null,"yes","no"])"));
  // The canvas was never panned or zoomed, so the stored view is the origin at scale 1.
  EXPECT_EQ(Json::parse(lienzo[0]["viewport"].get<std::string>()), Json::parse(R"({"x":0,"y":0,"zoom":1})"));
  // The section has to be opened again after the restart; its blocks and arrows are then drawn
  // from what was stored.
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-general-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.bloque').length === 2;")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return document.querySelectorAll('.lienzo-flechas line[data-arista]').length === 3;")) << s.ultimo_error();
  CAPTURAR(s, "agentes-07-tras-reiniciar");
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-whatsapp-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='seccion-whatsapp'] .marco-seccion-cuerpo")) << s.ultimo_error();
  // This looks just once, without waiting, so it means something only after the section's body has
  // appeared.
  EXPECT_FALSE(s.buscar("[data-testid='seccion-whatsapp-pendiente']"));
  s.ejecutar("document.querySelector('[data-testid=\"seccion-whatsapp\"]').scrollIntoView(); return true;");
  CAPTURAR(s, "agentes-08-whatsapp");
}

// A second agent is reached as the frame says: the first active agent by name is the
// one administered, so pausing "Servicio al cliente" hands the frame to "Ventas", and
// resuming it takes the frame back. «Volver» closes the section that is open.
TEST(AdministracionAgentes, PausarElPrimeroDaElMarcoAlSegundoYElMarcoDiceCualAdministra) {
  TL_REQUIERE(herramientas::hay_pantalla(), "no display");
  std::string error;
  auto programa = e2e::abrir_instalacion_nueva(error);
  ASSERT_TRUE(programa) << error;
  auto& s = programa->sesion();
  // A fixed id lets the test build the "pausar-" and "reanudar-" hooks without looking up the row.
  const std::string primero = "2f1c0d8e-4b7a-4e21-9a3f-8c5d6e7f8091";
  ASSERT_TRUE(e2e::crear_agente(s, {.id = primero, .nombre = "Servicio al cliente", .instrucciones = "Vendemos pan."}, error))
      << error;
  ASSERT_TRUE(s.pulsar("[data-testid='area-operacion']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-cerrada=\"si\"]');")) << s.ultimo_error();
  ASSERT_TRUE(e2e::abrir_marco_agente(s, error)) << error;
  ASSERT_TRUE(s.pulsar("[data-testid='agentes-nuevo']")) << s.ultimo_error();
  ASSERT_TRUE(s.teclear("[data-testid='agente-nuevo-nombre']", "Ventas")) << s.ultimo_error();
  ASSERT_TRUE(s.pulsar("[data-testid='agente-nuevo-crear']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que("return [...document.querySelectorAll('.agente-nombre-campo')].some((c) => c.value === 'Ventas');"))
      << s.ultimo_error();
  const std::string ventas = fila_de(s, "Ventas");
  ASSERT_FALSE(ventas.empty());

  // The frame keeps the first by name and says how to reach the other.
  EXPECT_EQ(s.texto("[data-testid='marco-agente-nombre']"), "Servicio al cliente");
  EXPECT_EQ(s.texto("[data-testid='marco-administrado']"),
            "Esta sección configura a Servicio al cliente, el primer agente activo por orden de nombre. Para configurar "
            "otro, pausá en la lista de arriba los que van antes que él.");
  // With no section open there is nothing to go back from, so the button starts disabled.
  EXPECT_EQ(s.ejecutar("return document.querySelector('[data-testid=\"marco-volver\"]').disabled;").value_or(Json()), true);
  CAPTURAR(s, "agentes-09-dos-agentes");

  ASSERT_TRUE(s.pulsar("[data-testid='pausar-" + primero + "']")) << s.ultimo_error();
  // The frame changes after the click, so its heading is awaited before the sentence and the row
  // are read.
  ASSERT_TRUE(s.esperar_que("return document.querySelector('[data-testid=\"marco-agente-nombre\"]')?.textContent === 'Ventas';"))
      << s.ultimo_error();
  EXPECT_EQ(s.texto("[data-testid='marco-administrado']"),
            "Esta sección configura a Ventas, el primer agente activo por orden de nombre. Para configurar otro, pausá en "
            "la lista de arriba los que van antes que él.");
  EXPECT_NE(s.texto("[data-testid='agente-" + primero + "']").find("pausado"), std::string::npos);
  // The same button place offers the opposite action: the hook goes from "pausar-" to "reanudar-"
  // once the agent is paused.
  ASSERT_TRUE(s.buscar("[data-testid='reanudar-" + primero + "']"));
  // Pausing writes is_active 0 and leaves the row in place, and the other agent is untouched.
  EXPECT_EQ(consultar(s, "SELECT name, is_active FROM lunvare_agentes ORDER BY name"),
            Json::parse(R"([{"name":"Servicio al cliente","is_active":0},{"name":"Ventas","is_active":1}])"));

  // Ventas's own General section, read from far down, closed by «Volver».
  ASSERT_TRUE(s.pulsar("[data-testid='seccion-general-cabecera']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar("[data-testid='instrucciones-texto']")) << s.ultimo_error();
  // The new agent was given no instructions. Finding "Vendemos pan." here would mean the section
  // still held the first agent's text.
  EXPECT_EQ(s.ejecutar("return document.querySelector('[data-testid=\"instrucciones-texto\"]').value;").value_or(Json()), "");
  CAPTURAR(s, "agentes-10-segundo-administrado");
  // Scrolling down to a tab low in the section puts the frame's top out of place, so the position
  // check below depends on the button bringing it back.
  ASSERT_TRUE(s.ejecutar("document.querySelector('[data-testid=\"journey-pestana-traspaso\"]').scrollIntoView(); return true;"));
  ASSERT_TRUE(s.pulsar("[data-testid='marco-volver']")) << s.ultimo_error();
  // A missing data attribute reads as undefined, so the condition holds once the section has lost
  // its open mark.
  ASSERT_TRUE(s.esperar_que("return !document.querySelector('[data-testid=\"seccion-general\"]').dataset.abierta;"))
      << s.ultimo_error();
  EXPECT_FALSE(s.buscar("[data-testid='instrucciones-texto']"));
  // The frame's top edge must lie inside the window: a top of -600 would mean it is still scrolled
  // past, and one equal to innerHeight that it starts below the visible part.
  EXPECT_EQ(s.ejecutar("const r = document.querySelector('[data-testid=\"marco-agente\"]').getBoundingClientRect();"
                       "return r.top >= 0 && r.top < innerHeight;")
                .value_or(Json()),
            true);
  CAPTURAR(s, "agentes-11-volver");

  // Resumed, the first by name takes the frame back.
  ASSERT_TRUE(s.pulsar("[data-testid='reanudar-" + primero + "']")) << s.ultimo_error();
  ASSERT_TRUE(s.esperar_que(
      "return document.querySelector('[data-testid=\"marco-agente-nombre\"]')?.textContent === 'Servicio al cliente';"))
      << s.ultimo_error();
  // The resumed row must carry no badge, the counterpart of the "pausado" text checked while it
  // was paused.
  EXPECT_FALSE(s.buscar("[data-testid='agente-" + primero + "'] .insignia"));
}

}  // namespace
