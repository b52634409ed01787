// ListaOptimista: the bubbles of replies being stored, per conversation, for the life
// of the inbox. An entry is painted when the operator sends, removed when the stored
// message reaches the inbox, or kept "rechazado" with its error until the operator
// recovers its text or discards it. Local ids ("opt-1", "opt-2", …) grow for the life
// of the page. Subscribers hear of every change (the panes redraw from `de`).
export interface MensajeOptimista {
  localId: string;
  conversacionId: string;
  texto: string;
  citaId: string | null;
  adjuntoMime: string | null;
  estado: 'escribiendo' | 'rechazado';
  error: string | null;
}

let siguiente = 1;

export class ListaOptimista {
  private entradas: MensajeOptimista[] = [];
  private readonly oyentes = new Set<() => void>();

  pintar(conversacionId: string, texto: string, citaId: string | null, adjuntoMime: string | null): string {
    const localId = `opt-${siguiente++}`;
    this.entradas = [...this.entradas, { localId, conversacionId, texto, citaId, adjuntoMime, estado: 'escribiendo', error: null }];
    this.avisar();
    return localId;
  }

  reconciliar(localId: string): void {
    this.quitar(localId);
  }

  quitar(localId: string): void {
    const antes = this.entradas.length;
    this.entradas = this.entradas.filter((e) => e.localId !== localId);
    if (this.entradas.length !== antes) this.avisar();
  }

  rechazar(localId: string, error: string | null): void {
    this.entradas = this.entradas.map((e) => (e.localId === localId ? { ...e, estado: 'rechazado', error } : e));
    this.avisar();
  }

  de(conversacionId: string): MensajeOptimista[] {
    return this.entradas.filter((e) => e.conversacionId === conversacionId);
  }

  suscribir(fn: () => void): () => void {
    this.oyentes.add(fn);
    return () => void this.oyentes.delete(fn);
  }

  private avisar(): void {
    for (const fn of [...this.oyentes]) fn();
  }
}
