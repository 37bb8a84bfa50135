import { useCallback, useEffect, useRef, useState } from "react";
import { errorText } from "./failures";

export interface SettingField<T> {
  // What the control shows: the user's own value until it is stored, else the record's.
  shown: T;
  // A save of this field is on its way.
  saving: boolean;
  // Why the shown value was refused; null once the user changes it or the record moves on.
  refusal: string | null;
  // Shows a value without sending it (a slider being moved, a number being typed).
  edit: (value: T) => void;
  // Sends the edited value, as `accept` reads it, when there is an unsent edit that differs from
  // what is stored or on its way.
  commit: () => void;
  // Shows and sends at once (a switch, a list, a text sent per keystroke).
  set: (value: T) => void;
}

// One setting as a control edits it. Answers and echoes of earlier saves arrive while the user
// goes on pressing and typing; copying them back would undo those newer presses, so the record's
// value is taken only while nothing of the user's is unsent or unanswered. Then each new `record`
// shows its `stored` value again, in place of a refused one too. `accept` reads an edited value
// into the one to send, or null when nothing is to be sent and the stored value shown again.
export function useSettingField<T>(
  record: unknown,
  stored: T,
  save: (value: T) => Promise<void>,
  accept: (value: T) => T | null = (value) => value,
): SettingField<T> {
  const [draft, setDraft] = useState<{ value: T } | null>(null);
  const [pending, setPending] = useState(0);
  const [refusal, setRefusal] = useState<string | null>(null);
  const draftRef = useRef<{ value: T } | null>(null);
  const pendingRef = useRef(0);
  // Counts the user's changes, so that an answer knows whether newer ones came after its save.
  const changes = useRef(0);
  const unsent = useRef(false);
  const lastSent = useRef<T>(stored);
  // The value the newest answered save stored, until a record comes: the record's own value
  // lags behind the answer until the page draws again.
  const answered = useRef<{ value: T } | null>(null);
  const storedRef = useRef(stored);
  storedRef.current = stored;
  const saveRef = useRef(save);
  saveRef.current = save;
  const acceptRef = useRef(accept);
  acceptRef.current = accept;

  const hold = useCallback((next: { value: T } | null) => {
    draftRef.current = next;
    setDraft(next);
  }, []);

  const settled = useCallback(() => pendingRef.current === 0 && !unsent.current, []);

  const send = useCallback(
    async (value: T) => {
      const changesAtSend = changes.current;
      lastSent.current = value;
      pendingRef.current += 1;
      setPending(pendingRef.current);
      let failure: string | null = null;
      try {
        await saveRef.current(value);
      } catch (error) {
        failure = errorText(error);
      } finally {
        pendingRef.current -= 1;
        setPending(pendingRef.current);
      }
      // Only the answer to the newest value speaks for what is shown.
      if (changes.current !== changesAtSend || pendingRef.current !== 0) return;
      answered.current = failure === null ? { value } : null;
      if (failure !== null) setRefusal(failure);
      else if (!unsent.current && draftRef.current && Object.is(draftRef.current.value, storedRef.current)) hold(null);
    },
    [hold],
  );

  const edit = useCallback(
    (value: T) => {
      changes.current += 1;
      unsent.current = true;
      setRefusal(null);
      hold({ value });
    },
    [hold],
  );

  const commit = useCallback(
    () => {
      if (!unsent.current) return;
      unsent.current = false;
      setRefusal(null);
      const next = acceptRef.current(draftRef.current!.value);
      if (next === null) return hold(null);
      if (!Object.is(next, draftRef.current!.value)) hold({ value: next });
      const known = pendingRef.current > 0 ? lastSent.current : (answered.current ?? { value: storedRef.current }).value;
      if (Object.is(next, known)) {
        if (pendingRef.current === 0) hold(null);
        return;
      }
      void send(next);
    },
    [hold, send],
  );

  const set = useCallback(
    (value: T) => {
      edit(value);
      commit();
    },
    [edit, commit],
  );

  useEffect(() => {
    answered.current = null;
    if (!settled()) return;
    setRefusal(null);
    hold(null);
  }, [record, settled, hold]);

  // Leaving the tab keeps what was edited and not yet sent.
  const commitRef = useRef(commit);
  commitRef.current = commit;
  useEffect(() => () => commitRef.current(), []);

  return { shown: draft ? draft.value : stored, saving: pending > 0, refusal, edit, commit, set };
}
