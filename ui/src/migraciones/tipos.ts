// The shape of one schema migration as this folder defines it.
//
// Every statement is one SQL statement, run alone through one database call in the
// order of its list; `sube` builds the migration's objects and `baja` undoes them in
// reverse order. The same lists are handed to the back end's tests as JSON, so this
// folder is the only place where the schema's statements are written.
export interface DefinicionMigracion {
  /** 1 to 34, contiguous, in the order the migrations are applied. */
  readonly id: number;
  /** Three digits equal to the id, an underscore and a lower-case word. */
  readonly name: string;
  /** The forward step. */
  readonly sube: readonly string[];
  /** The reverse step. */
  readonly baja: readonly string[];
}
