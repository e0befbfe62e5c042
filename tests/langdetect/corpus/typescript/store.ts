type Action =
  | { type: 'add'; text: string }
  | { type: 'toggle'; id: number };

interface Todo {
  id: number;
  text: string;
  done: boolean;
}

export function reducer(state: Todo[], action: Action): Todo[] {
  switch (action.type) {
    case 'add':
      return [...state, { id: state.length + 1, text: action.text, done: false }];
    case 'toggle':
      return state.map((t) => (t.id === action.id ? { ...t, done: !t.done } : t));
  }
}

const initial: Readonly<Todo[]> = [];
export default initial;
