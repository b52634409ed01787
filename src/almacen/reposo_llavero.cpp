// The master key in the Secret Service (libsecret), and the read-or-create of it.
//
// The store is asked without ever prompting: a search that finds the item in a
// locked collection fails (it is not "not found"), and a new item is created only in
// an unlocked default collection, never replacing one. A prompt could hang a process
// without a desktop, and a dismissed one must not look like an empty store.
#include <libsecret/secret.h>
#include <openssl/crypto.h>

#include <algorithm>
#include <string>
#include <memory>

#include "almacen/reposo.h"
#include "almacen/reposo_interno.h"
#include "plataforma/utf8.h"

namespace reposo {

using plataforma::fallo;

namespace {

struct SoltarObjeto {
  void operator()(gpointer o) const { g_object_unref(o); }
};
template <class T>
using Objeto = std::unique_ptr<T, SoltarObjeto>;

struct SoltarTabla {
  void operator()(GHashTable* t) const { g_hash_table_unref(t); }
};
struct SoltarValor {
  void operator()(SecretValue* v) const { secret_value_unref(v); }
};
struct SoltarLista {
  void operator()(GList* l) const { g_list_free_full(l, g_object_unref); }
};

// Takes a GError's message and frees it.
std::string texto_de(GError* error, std::string_view si_no_hay) {
  if (!error) return std::string(si_no_hay);
  std::string t = error->message ? error->message : "";
  g_error_free(error);
  return t.empty() ? std::string(si_no_hay) : t;
}

const SecretSchema* esquema() {
  static const SecretSchema s = [] {
    SecretSchema e{};
    e.name = "com.brenu.tovikLunvare.ClaveReposo";
    // Match on service and account alone, whoever stored the item.
    e.flags = SECRET_SCHEMA_DONT_MATCH_NAME;
    e.attributes[0] = {"service", SECRET_SCHEMA_ATTRIBUTE_STRING};
    e.attributes[1] = {"account", SECRET_SCHEMA_ATTRIBUTE_STRING};
    e.attributes[2] = {nullptr, SECRET_SCHEMA_ATTRIBUTE_STRING};
    return e;
  }();
  return &s;
}

std::unique_ptr<GHashTable, SoltarTabla> atributos() {
  static const std::string servicio(kServicio);
  static const std::string cuenta(kCuenta);
  return std::unique_ptr<GHashTable, SoltarTabla>(secret_attributes_build(
      esquema(), "service", servicio.c_str(), "account", cuenta.c_str(), nullptr));
}

Resultado<Objeto<SecretService>> servicio() {
  GError* error = nullptr;
  SecretService* s = secret_service_get_sync(SECRET_SERVICE_OPEN_SESSION, nullptr, &error);
  if (!s) return fallo(texto_de(error, "el servicio de secretos no responde"));
  return Objeto<SecretService>(s);
}

// Creation time, then the object path (shorter first, so ".../9" comes before ".../10"):
// the services number their items in creation order within one second.
bool mas_antiguo(SecretItem* a, SecretItem* b) {
  const guint64 ca = secret_item_get_created(a);
  const guint64 cb = secret_item_get_created(b);
  if (ca != cb) return ca < cb;
  const std::string_view pa = g_dbus_proxy_get_object_path(G_DBUS_PROXY(a));
  const std::string_view pb = g_dbus_proxy_get_object_path(G_DBUS_PROXY(b));
  if (pa.size() != pb.size()) return pa.size() < pb.size();
  return pa < pb;
}

class LlaveroSecretService final : public Llavero {
 public:
  Resultado<std::optional<std::string>> buscar() override {
    auto srv = servicio();
    if (!srv) return fallo(srv.error());
    auto attrs = atributos();
    GError* error = nullptr;
    std::unique_ptr<GList, SoltarLista> items(secret_service_search_sync(
        srv->get(), esquema(), attrs.get(), SECRET_SEARCH_ALL, nullptr, &error));
    if (error) return fallo(texto_de(error, "la búsqueda falló"));
    if (!items) return std::optional<std::string>();  // the service's answer: no item

    // Every match must be readable; the oldest one is the key (when two processes
    // raced to create it, all of them settle on the same item).
    SecretItem* elegido = nullptr;
    for (GList* l = items.get(); l; l = l->next) {
      auto* item = static_cast<SecretItem*>(l->data);
      if (secret_item_get_locked(item))
        return fallo("la colección que guarda la clave está bloqueada");
      if (!elegido || mas_antiguo(item, elegido)) elegido = item;
    }
    if (!secret_item_load_secret_sync(elegido, nullptr, &error))
      return fallo(texto_de(error, "no se pudo cargar el secreto"));
    std::unique_ptr<SecretValue, SoltarValor> valor(secret_item_get_secret(elegido));
    if (!valor) return fallo("el servicio no entregó el secreto");
    gsize largo = 0;
    const gchar* datos = secret_value_get(valor.get(), &largo);
    return std::optional<std::string>(std::string(datos, largo));
  }

  Vacio crear(const std::string& valor) override {
    auto srv = servicio();
    if (!srv) return fallo(srv.error());
    GError* error = nullptr;
    Objeto<SecretCollection> coleccion(secret_collection_for_alias_sync(
        srv->get(), SECRET_COLLECTION_DEFAULT, SECRET_COLLECTION_NONE, nullptr, &error));
    if (error) return fallo(texto_de(error, "no se encontró la colección por omisión"));
    if (!coleccion) return fallo("el llavero no tiene colección por omisión");
    if (secret_collection_get_locked(coleccion.get()))
      return fallo("la colección por omisión está bloqueada");

    auto attrs = atributos();
    std::unique_ptr<SecretValue, SoltarValor> secreto(
        secret_value_new(valor.data(), static_cast<gssize>(valor.size()), "text/plain"));
    const std::string etiqueta = "Tovik Lunvare: " + std::string(kCuenta) + "." + std::string(kServicio);
    // SECRET_ITEM_CREATE_NONE: an existing item is never replaced.
    Objeto<SecretItem> item(secret_item_create_sync(coleccion.get(), esquema(), attrs.get(), etiqueta.c_str(),
                                                    secreto.get(), SECRET_ITEM_CREATE_NONE, nullptr, &error));
    if (!item) return fallo(texto_de(error, "el servicio no creó el elemento"));
    return {};
  }
};

// The credential's name, "{account}.{service}"; both parts must be non-empty text.
Resultado<std::string> nombrar_credencial() {
  for (std::string_view parte : {kCuenta, kServicio})
    if (parte.empty() || plataforma::utf8_reparado(parte) != parte)
      return fallo("no se pudo nombrar la credencial del llavero: nombre vacío o no es texto");
  return std::string(kCuenta) + "." + std::string(kServicio);
}

}  // namespace

Llavero& llavero_del_sistema() {
  static LlaveroSecretService llavero;
  return llavero;
}

Resultado<ClaveReposo> leer_clave_reposo() { return leer_clave_reposo(llavero_del_sistema()); }

Resultado<ClaveReposo> leer_clave_reposo(Llavero& llavero) {
  if (auto nombre = nombrar_credencial(); !nombre) return fallo(nombre.error());

  auto hallada = llavero.buscar();
  if (!hallada)
    return fallo("no se pudo leer la clave del llavero del escritorio (Secret Service): " + hallada.error());
  if (*hallada) {
    ClaveReposo clave(std::move(**hallada), Origen::Recuperada);
    if (auto v = validar_clave_llavero(clave.texto); !v) return fallo(v.error());
    return clave;
  }

  auto aleatorios = plataforma::bytes_aleatorios(kLargoClave / 2);
  if (!aleatorios) return fallo(aleatorios.error());
  ClaveReposo nueva(plataforma::a_hex(*aleatorios), Origen::Creada);
  OPENSSL_cleanse(aleatorios->data(), aleatorios->size());

  if (auto c = llavero.crear(nueva.texto); !c)
    return fallo("no se pudo guardar la clave en el llavero del escritorio (Secret Service): " + c.error());

  auto releida = llavero.buscar();
  if (!releida) return fallo("se guardó la clave y no se pudo releer: " + releida.error());
  if (!*releida) return fallo("se guardó la clave y no se pudo releer: el llavero no la devuelve");
  ClaveReposo guardada(std::move(**releida), Origen::Recuperada);
  if (auto v = validar_clave_llavero(guardada.texto); !v) return fallo(v.error());
  // The store's value always wins: another process may have stored its key first.
  if (guardada.texto == nueva.texto) guardada.origen = Origen::Creada;
  return guardada;
}

}  // namespace reposo
