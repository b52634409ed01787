#include "documentos/pdf_imagenes.h"

#include <map>
#include <utility>

#include "documentos/pdf_lexico.h"
#include "plataforma/utf8.h"

namespace extraccion {
namespace {

constexpr std::uint64_t kCabeceraBmp = 54;

std::uint64_t bytes_de_fila(std::uint64_t ancho) { return (3 * ancho + 3) / 4 * 4; }

void escribir_32(std::vector<std::uint8_t>& b, std::size_t en, std::uint32_t v) {
  for (int k = 0; k < 4; ++k) b[en + k] = static_cast<std::uint8_t>(v >> (8 * k));
}

// The objects named in an `XObject` dictionary, in dictionary order.
std::vector<std::uint64_t> xobjetos(std::string_view dic) {
  std::vector<std::uint64_t> numeros;
  std::string texto = plataforma::utf8_reparado(dic);
  for (auto parte : trozos_tras(texto, '/')) {
    if (auto n = leer_referencia(parte)) numeros.push_back(*n);
  }
  return numeros;
}

// The `XObject` dictionary of a page's resources, or nothing.
std::optional<std::string_view> dic_de_xobjetos(const TablaObjetos& objetos, std::string_view recursos) {
  if (auto ref = referencia_de_clave(recursos, "XObject")) {
    if (auto it = objetos.find(*ref); it != objetos.end()) return it->second.valor;
    return std::nullopt;
  }
  if (auto v = valor_de_clave(recursos, "XObject"); v && v->starts_with("<<")) return *v;
  return std::nullopt;
}

// What an object is worth as a page image, the same for every page that draws it.
struct Imagen {
  enum class Clase { Ignorada, Inutil, Jpeg, Pixeles } clase = Clase::Ignorada;
  std::uint64_t cargo = 0;  // bytes charged to the budget at each use
  // Pixels: the size and components, and once the first use tried to build the BMP,
  // where in the list of images it went (nothing when it could not be built); later
  // uses copy it from there.
  std::uint64_t ancho = 0, alto = 0;
  int componentes = 0;
  bool intentada = false;
  std::optional<std::size_t> bmp;
};

Imagen examinar(const ObjetoPdf& objeto) {
  using Clase = Imagen::Clase;
  Imagen r;
  std::string_view dic = objeto.valor;
  if (!es_nombre(dic, "Subtype", "Image")) return r;
  const auto filtro = valor_de_clave(dic, "Filter");
  const bool con_nombre = filtro && filtro->front() == '/';
  auto filtro_es = [&](std::string_view nombre) { return con_nombre && es_nombre(dic, "Filter", nombre); };
  bool ocho_bits = !valor_de_clave(dic, "BitsPerComponent") || entero_de_clave(dic, "BitsPerComponent") == 8;

  r.clase = Clase::Inutil;
  if (filtro_es("DCTDecode") || filtro_es("DCT")) {
    if (!objeto.flujo) return r;
    r.clase = Clase::Jpeg;
    r.cargo = objeto.flujo->size();
    return r;
  }
  bool pixeles = ocho_bits && (!con_nombre || filtro_es("FlateDecode") || filtro_es("Fl"));
  if (!pixeles) return r;
  if (valor_de_clave(dic, "DecodeParms")) return r;
  int componentes = es_nombre(dic, "ColorSpace", "DeviceRGB") ? 3 : es_nombre(dic, "ColorSpace", "DeviceGray") ? 1 : 0;
  if (componentes == 0) return r;
  auto ancho = entero_de_clave(dic, "Width");
  auto alto = entero_de_clave(dic, "Height");
  auto dentro = [](std::optional<std::int64_t> v) {
    return v && *v >= 1 && static_cast<std::uint64_t>(*v) <= kMaximoPixeles;
  };
  if (!dentro(ancho) || !dentro(alto)) return r;
  auto w = static_cast<std::uint64_t>(*ancho);
  auto h = static_cast<std::uint64_t>(*alto);
  if (w * h > kMaximoPixeles) return r;
  r.clase = Clase::Pixeles;
  r.ancho = w;
  r.alto = h;
  r.componentes = componentes;
  r.cargo = kCabeceraBmp + h * bytes_de_fila(w);
  return r;
}

enum class Uso { Tomada, Inutil, Ignorada, Agotado };

// One use of an image on page `pagina`: charged first (a BMP by its final size, before
// its pixels are decoded, and the charge stays even if they then do not make one).
Uso tomar_imagen(Imagen& imagen, const ObjetoPdf& objeto, std::uint64_t pagina, Presupuesto& presupuesto,
                 std::vector<ImagenHallada>& imagenes) {
  using Clase = Imagen::Clase;
  if (imagen.clase == Clase::Ignorada) return Uso::Ignorada;
  if (imagen.clase == Clase::Inutil) return Uso::Inutil;
  if (!presupuesto.cargar(imagen.cargo)) return Uso::Agotado;
  if (imagen.clase == Clase::Jpeg) {
    if (!presupuesto.imagen()) return Uso::Agotado;
    imagenes.push_back({std::vector<std::uint8_t>(objeto.flujo->begin(), objeto.flujo->end()), "jpeg", pagina});
    return Uso::Tomada;
  }
  if (!imagen.intentada) {
    imagen.intentada = true;
    // The pixels the image needs and no more: a tiny image with a huge stream inflates
    // only its own bytes.
    const std::uint64_t necesarios = imagen.ancho * imagen.alto * static_cast<std::uint64_t>(imagen.componentes);
    auto datos = decodificar_flujo(objeto, static_cast<std::size_t>(necesarios));
    auto bmp = datos ? bmp_de_pixeles(imagen.ancho, imagen.alto, imagen.componentes, *datos) : std::nullopt;
    if (!bmp) return Uso::Inutil;
    if (!presupuesto.imagen()) return Uso::Agotado;
    imagen.bmp = imagenes.size();
    imagenes.push_back({std::move(*bmp), "bmp", pagina});
    return Uso::Tomada;
  }
  if (!imagen.bmp) return Uso::Inutil;
  if (!presupuesto.imagen()) return Uso::Agotado;
  std::vector<std::uint8_t> copia = imagenes[*imagen.bmp].datos;
  imagenes.push_back({std::move(copia), "bmp", pagina});
  return Uso::Tomada;
}

}  // namespace

std::optional<std::vector<std::uint8_t>> bmp_de_pixeles(std::uint64_t ancho, std::uint64_t alto,
                                                        int componentes, std::string_view pixeles) {
  if (componentes != 1 && componentes != 3) return std::nullopt;
  if (ancho == 0 || alto == 0 || ancho > kMaximoPixeles || alto > kMaximoPixeles ||
      ancho * alto > kMaximoPixeles) {
    return std::nullopt;
  }
  auto c = static_cast<std::uint64_t>(componentes);
  if (pixeles.size() < ancho * alto * c) return std::nullopt;
  std::uint64_t fila = bytes_de_fila(ancho);
  std::uint64_t imagen = alto * fila;
  std::vector<std::uint8_t> b(kCabeceraBmp + imagen, 0);
  b[0] = 'B';
  b[1] = 'M';
  escribir_32(b, 2, static_cast<std::uint32_t>(kCabeceraBmp + imagen));
  escribir_32(b, 10, static_cast<std::uint32_t>(kCabeceraBmp));
  escribir_32(b, 14, 40);
  escribir_32(b, 18, static_cast<std::uint32_t>(ancho));
  escribir_32(b, 22, static_cast<std::uint32_t>(alto));
  b[26] = 1;
  b[28] = 24;
  escribir_32(b, 34, static_cast<std::uint32_t>(imagen));
  const auto* px = reinterpret_cast<const std::uint8_t*>(pixeles.data());
  for (std::uint64_t r = 0; r < alto; ++r) {
    std::uint8_t* destino = b.data() + kCabeceraBmp + (alto - 1 - r) * fila;
    const std::uint8_t* origen = px + r * ancho * c;
    for (std::uint64_t i = 0; i < ancho; ++i, destino += 3, origen += c) {
      if (c == 3) {
        destino[0] = origen[2];
        destino[1] = origen[1];
        destino[2] = origen[0];
      } else {
        destino[0] = destino[1] = destino[2] = origen[0];
      }
    }
  }
  return b;
}

ImagenesPaginas imagenes_de_paginas(const TablaObjetos& objetos,
                                    const std::vector<PaginaPdf>& paginas,
                                    Presupuesto& presupuesto) {
  ImagenesPaginas r;
  // The objects of each `XObject` dictionary, by the identity of its text, and what
  // each object is worth, by the identity of its own: read once however many pages name
  // them.
  using Identidad = std::pair<const char*, std::size_t>;
  std::map<Identidad, std::vector<std::pair<const ObjetoPdf*, Imagen*>>> dics;
  std::map<Identidad, Imagen> examinadas;
  for (std::size_t i = 0; i < paginas.size(); ++i) {
    if (!paginas[i].recursos) continue;
    auto dic = dic_de_xobjetos(objetos, *paginas[i].recursos);
    if (!dic) continue;
    auto [lista, nueva] = dics.try_emplace(Identidad{dic->data(), dic->size()});
    if (nueva) {
      for (auto numero : xobjetos(*dic)) {
        auto it = objetos.find(numero);
        if (it == objetos.end()) continue;
        const ObjetoPdf& o = it->second;
        auto [e, primera] = examinadas.try_emplace(Identidad{o.valor.data(), o.valor.size()});
        if (primera) e->second = examinar(o);
        lista->second.emplace_back(&o, &e->second);
      }
    }
    if (!presupuesto.pasos(lista->second.size())) {
      r.agotado = true;
      return r;
    }
    for (auto [objeto, imagen] : lista->second) {
      switch (tomar_imagen(*imagen, *objeto, i + 1, presupuesto, r.imagenes)) {
        case Uso::Agotado: r.agotado = true; return r;
        case Uso::Inutil: ++r.ilegibles; break;
        case Uso::Tomada:
        case Uso::Ignorada: break;
      }
    }
  }
  return r;
}

}  // namespace extraccion
